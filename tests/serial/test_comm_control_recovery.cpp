// A read failure on a device that is still there: the control reopens the
// port, keeps what it had buffered and reports possible loss as Overrun;
// failures right after each reopen count as a lost device.
#include <QCoreApplication>
#include <QEvent>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/serial/pty_control_test.h"

namespace qh::test {
namespace {

// The port's read notifier fires while nothing is there to read: read()
// gives EAGAIN, which QSerialPort reports as ResourceError.
bool FireEmptyReadNotification(SerialCommControl& control)
{
    const auto* port = control.findChild<QSerialPort*>();
    if (port == nullptr)
        return false;
    for (QSocketNotifier* notifier : port->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled()) {
            QEvent activation(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &activation);
            return true;
        }
    }
    return false;
}

class RecoveryTest : public PtyControlTest {
protected:
    // Fires an empty read and waits for the event it leads to.
    void FailOnce()
    {
        const size_t before = events_.size();
        bool fired = false;
        Call([&] { return fired = FireEmptyReadNotification(*control_); });
        if (!fired)
            GTEST_SKIP() << "no read notifier found on the port";
        ASSERT_EQ(events_.size(), before) << "event delivered inside the port's error";
        ASSERT_TRUE(WaitForEvents(before + 1));
    }
};

TEST_F(RecoveryTest, EmptyReadReopensThePortKeepsTheBufferAndRaisesOneOverrun)
{
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write("keep"));
    ASSERT_TRUE(WaitForBuffered(4));

    FailOnce();
    if (IsSkipped())
        return;
    RunEventLoopFor(50);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].code, CommEvents::Overrun);
    EXPECT_TRUE(events_[0].portOpen);
    EXPECT_EQ(events_[0].buffered, 4);
    EXPECT_TRUE(control_->PortOpen());

    // Reading and writing go on as before.
    ASSERT_TRUE(control_->SetRThreshold(8));
    ASSERT_TRUE(device_.Write("more"));
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events_[1].code, CommEvents::Receive);
    EXPECT_EQ(control_->Input(), QByteArray("keepmore"));
    ASSERT_TRUE(control_->Output(kQuery));
    EXPECT_EQ(device_.Read(kQuery.size()), kQuery);
}

// The way it happens in practice: the read notifier's poll saw bytes, then a
// request flushed the input queue before the notifier was served in the same
// loop pass, and the read found nothing.
TEST_F(RecoveryTest, InputFlushedBetweenPollAndReadIsRecovered)
{
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    ASSERT_TRUE(control_->SetRThreshold(0));
    int provoked = 0;
    for (int attempt = 0; attempt < 3 && events_.empty(); ++attempt) {
        ASSERT_TRUE(device_.Write("stale"));
        QThread::msleep(30);  // in the tty's queue, not yet read
        QMetaObject::invokeMethod(
            control_.get(), [this] { control_->SetInBufferCount(0); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        ++provoked;
        RunEventLoopFor(50);
    }
    if (events_.empty())
        GTEST_SKIP() << "this event dispatcher serves the read notifier before posted calls";
    RecordProperty("attempts", provoked);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].code, CommEvents::Overrun);
    EXPECT_TRUE(control_->PortOpen());
    ASSERT_TRUE(control_->SetInBufferCount(0) && control_->SetRThreshold(5));
    ASSERT_TRUE(device_.Write("fresh"));
    ASSERT_TRUE(WaitFor([&] { return CountOf(CommEvents::Receive) == 1; }));
    EXPECT_EQ(control_->Input(), QByteArray("fresh"));
}

TEST_F(RecoveryTest, FailingAgainRightAfterEachReopenCountsAsLost)
{
    constexpr int allowed = SerialCommControl::MaxRecoveries;
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write("abc"));
    ASSERT_TRUE(WaitForBuffered(3));

    for (int i = 0; i < allowed; ++i) {
        SCOPED_TRACE(i);
        FailOnce();
        if (IsSkipped())
            return;
        EXPECT_EQ(events_.back().code, CommEvents::Overrun);
        EXPECT_TRUE(control_->PortOpen());
    }
    FailOnce();
    RunEventLoopFor(50);
    ASSERT_EQ(events_.size(), size_t(allowed + 1));
    EXPECT_EQ(events_.back().code, CommEvents::DeviceLost);
    EXPECT_FALSE(events_.back().portOpen);
    EXPECT_FALSE(control_->PortOpen());
    EXPECT_EQ(control_->InBufferCount(), 0);

    // Opened again by hand, the device works and may recover again.
    ASSERT_TRUE(control_->SetPortOpen(true)) << control_->errorString().toStdString();
    FailOnce();
    EXPECT_EQ(events_.back().code, CommEvents::Overrun);
    EXPECT_TRUE(control_->PortOpen());
}

TEST_F(RecoveryTest, RecoveriesFurtherApartThanTheWindowAreAllAllowed)
{
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    for (int i = 0; i < SerialCommControl::MaxRecoveries; ++i) {
        FailOnce();
        if (IsSkipped())
            return;
    }
    RunEventLoopFor(SerialCommControl::RecoveryWindowMs + 100);
    FailOnce();
    EXPECT_EQ(CountOf(CommEvents::Overrun), SerialCommControl::MaxRecoveries + 1);
    EXPECT_EQ(CountOf(CommEvents::DeviceLost), 0);
    EXPECT_TRUE(control_->PortOpen());
}

}  // namespace
}  // namespace qh::test
