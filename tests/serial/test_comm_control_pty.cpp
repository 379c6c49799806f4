// The control on a real pseudo-terminal, mapped as COM1 through the
// ports/ folder of a temporary program folder.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

#include "tests/serial/pty_control_test.h"

namespace qh::test {
namespace {

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

TEST_F(PtyControlTest, OpensClosesAndReopens)
{
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    EXPECT_TRUE(control_->PortOpen());
    // The port number is fixed while open.
    EXPECT_FALSE(control_->SetCommPort(2));
    EXPECT_EQ(control_->CommPort(), 1);

    EXPECT_TRUE(control_->SetPortOpen(false));
    EXPECT_FALSE(control_->PortOpen());

    ASSERT_TRUE(control_->SetPortOpen(true)) << control_->errorString().toStdString();
    EXPECT_TRUE(control_->PortOpen());
    ASSERT_TRUE(control_->Output(kQuery));
    EXPECT_EQ(device_.Read(kQuery.size()), kQuery);
    ASSERT_TRUE(device_.Write("reply"));
    ASSERT_TRUE(WaitForBuffered(5));
    EXPECT_EQ(control_->Input(), QByteArray("reply"));
}

TEST_F(PtyControlTest, ReceiveEventOnlyOnceThresholdIsReachedAcrossPieces)
{
    const struct { const char* name; std::vector<QByteArray> pieces; } cases[] = {
        {"whole", {"ABCDEFGH"}},
        {"three pieces", {"ABC", "DEF", "GH"}},
        {"byte by byte", {"A", "B", "C", "D", "E", "F", "G", "H"}},
        {"last piece overshoots", {"ABCDE", "FGHIJK"}},
    };
    ASSERT_TRUE(OpenPort()) << control_->errorString().toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        ASSERT_TRUE(Call([&] { return control_->SetInBufferCount(0) && control_->SetRThreshold(8); }));
        QByteArray sent;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            ASSERT_TRUE(device_.Write(c.pieces[i]));
            sent += c.pieces[i];
            ASSERT_TRUE(WaitForBuffered(int(sent.size())));
            if (i + 1 < c.pieces.size()) {
                RunEventLoopFor(20);
                EXPECT_TRUE(events_.empty()) << "event before the threshold, after " << sent.size() << " bytes";
            }
        }
        ASSERT_TRUE(WaitForEvents(1));
        RunEventLoopFor(50);
        ASSERT_EQ(events_.size(), 1u);
        EXPECT_EQ(events_[0].code, CommEvents::Receive);
        EXPECT_EQ(events_[0].buffered, sent.size());
        EXPECT_EQ(control_->Input(), sent);
        EXPECT_EQ(control_->InBufferCount(), 0);
    }
}

TEST_F(PtyControlTest, ThresholdZeroRaisesNoEvents)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write(QByteArray(20, 'x')));
    ASSERT_TRUE(WaitForBuffered(20));
    RunEventLoopFor(100);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(control_->Input(), QByteArray(20, 'x'));
}

TEST_F(PtyControlTest, EveryArrivalAtOrAboveThresholdOneRaisesAnEvent)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(1));
    ASSERT_TRUE(device_.Write("A"));
    ASSERT_TRUE(WaitForEvents(1));
    // Not taken: the next arrival raises another event with both bytes.
    ASSERT_TRUE(device_.Write("B"));
    ASSERT_TRUE(WaitForEvents(2));
    RunEventLoopFor(50);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(CountOf(CommEvents::Receive), 2);
    EXPECT_EQ(events_[1].buffered, 2);
    EXPECT_EQ(control_->Input(), QByteArray("AB"));
}

TEST_F(PtyControlTest, InBufferCountZeroDiscardsBufferedAndDriverBytes)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write("stale"));
    ASSERT_TRUE(WaitForBuffered(5));
    // More bytes reach the driver while the event loop does not run.
    ASSERT_TRUE(device_.Write("older"));
    QThread::msleep(50);

    ASSERT_TRUE(Call([&] { return control_->SetInBufferCount(0); }));
    EXPECT_EQ(control_->InBufferCount(), 0);
    RunEventLoopFor(100);
    EXPECT_EQ(control_->InBufferCount(), 0);

    ASSERT_TRUE(control_->SetRThreshold(3));
    ASSERT_TRUE(device_.Write("new"));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(control_->Input(), QByteArray("new"));
}

// The receive event comes in the same loop pass as the bytes that reach the
// threshold, never a pass later.
TEST_F(PtyControlTest, ReceiveEventComesInThePassThatBringsTheBytes)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(4));
    ASSERT_TRUE(device_.Write("1234"));
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (control_->InBufferCount() >= 4) {
            EXPECT_EQ(events_.size(), 1u) << "the bytes are in, the event is not";
        }
        return control_->InBufferCount() >= 4;
    }));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].code, CommEvents::Receive);
    EXPECT_EQ(events_[0].buffered, 4);
}

// A request that empties the buffer or switches events off while the bytes
// are still with the driver gets no event for them.
TEST_F(PtyControlTest, RequestBeforeTheBytesAreHandedOverCancelsTheirEvent)
{
    const struct { const char* name; bool (*cancel)(SerialCommControl&); int left; } cases[] = {
        {"buffer emptied", [](SerialCommControl& c) { return c.SetInBufferCount(0); }, 0},
        {"events switched off", [](SerialCommControl& c) { return c.SetRThreshold(0); }, 4},
        {"threshold raised", [](SerialCommControl& c) { return c.SetRThreshold(10); }, 4},
    };
    ASSERT_TRUE(OpenPort());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        ASSERT_TRUE(control_->SetInBufferCount(0) && control_->SetRThreshold(4));
        ASSERT_TRUE(device_.Write("1234"));
        QThread::msleep(30);  // in the tty's queue, the loop not run
        ASSERT_TRUE(Call([&] { return c.cancel(*control_); }));
        RunEventLoopFor(100);
        EXPECT_TRUE(events_.empty());
        EXPECT_EQ(control_->InBufferCount(), c.left);
    }
}

// A handler that takes the reply and sends the next request inside the
// event, as the window does, gets exactly one event per reply and none
// nested in another or in a call.
TEST_F(PtyControlTest, RequestsFromInsideTheReceiveEventAreSafe)
{
    const QByteArray reply = QByteArray::fromHex("010304 09E2 1194 5466");
    ASSERT_TRUE(OpenPort());
    std::vector<QByteArray> taken;
    onEvent_ = [&](int code) {
        if (code != CommEvents::Receive)
            return;
        taken.push_back(Call([&] { return control_->Input(); }));
        EXPECT_TRUE(Call([&] {
            return control_->SetInBufferCount(0) && control_->SetInputLen(0) && control_->SetInputMode(1)
                   && control_->SetRThreshold(0) && control_->SetRThreshold(int(reply.size()))
                   && control_->Output(kQuery);
        }));
        EXPECT_EQ(control_->InBufferCount(), 0);
    };
    ASSERT_TRUE(control_->SetRThreshold(int(reply.size())));
    ASSERT_TRUE(control_->Output(kQuery));
    constexpr int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(device_.Read(kQuery.size()), kQuery);
        // Half of the replies come in two pieces, the first below the threshold.
        if (i % 2 == 0) {
            ASSERT_TRUE(device_.Write(reply));
        } else {
            ASSERT_TRUE(device_.Write(reply.left(3)));
            RunEventLoopFor(10);
            ASSERT_TRUE(device_.Write(reply.mid(3)));
        }
        ASSERT_TRUE(WaitForEvents(size_t(i + 1)));
    }
    EXPECT_EQ(device_.Read(kQuery.size()), kQuery);  // the request sent by the last event
    RunEventLoopFor(50);
    EXPECT_EQ(CountOf(CommEvents::Receive), rounds);
    EXPECT_EQ(events_.size(), size_t(rounds));
    ASSERT_EQ(taken.size(), size_t(rounds));
    for (const QByteArray& bytes : taken)
        EXPECT_EQ(bytes, reply);
}

TEST_F(PtyControlTest, SettersAndOutputNeverDeliverEvents)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write("abc"));
    ASSERT_TRUE(WaitForBuffered(3));

    // Enough bytes are already buffered for each of these thresholds.
    EXPECT_TRUE(Call([&] { return control_->SetRThreshold(1); }));
    EXPECT_TRUE(Call([&] { return control_->SetRThreshold(3); }));
    EXPECT_TRUE(Call([&] { return control_->SetInputMode(1); }));
    EXPECT_TRUE(Call([&] { return control_->Output(kQuery); }));
    EXPECT_TRUE(events_.empty());
    // An event only follows new bytes.
    RunEventLoopFor(50);
    EXPECT_TRUE(events_.empty());
    ASSERT_TRUE(device_.Write("d"));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(events_[0].code, CommEvents::Receive);
    EXPECT_EQ(control_->Input(), QByteArray("abcd"));
}

TEST_F(PtyControlTest, OutputBytesArriveUnchangedAndInOrder)
{
    ASSERT_TRUE(OpenPort());
    const QByteArray all = AllByteValues();
    ASSERT_TRUE(Call([&] { return control_->Output(kQuery); }));
    ASSERT_TRUE(Call([&] { return control_->Output(all); }));
    ASSERT_TRUE(Call([&] { return control_->Output(QByteArray()); }));
    EXPECT_EQ(device_.Read(kQuery.size() + all.size()), kQuery + all);
    EXPECT_TRUE(control_->SetOutBufferCount(0));
    EXPECT_EQ(control_->OutBufferCount(), 0);
}

TEST_F(PtyControlTest, ReceivedBytesArriveUnchanged)
{
    ASSERT_TRUE(OpenPort());
    const QByteArray all = AllByteValues();
    ASSERT_TRUE(control_->SetRThreshold(int(all.size())));
    ASSERT_TRUE(device_.Write(all));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(control_->Input(), all);
}

TEST_F(PtyControlTest, SecondOpenerOfABusyPortIsRefused)
{
    ASSERT_TRUE(OpenPort());
    SerialCommControl second(dir_.path());
    ASSERT_TRUE(second.SetCommPort(1));
    EXPECT_FALSE(second.SetPortOpen(true));
    EXPECT_FALSE(second.PortOpen());
    EXPECT_FALSE(second.errorString().isEmpty());

    // The first still works, and once it lets go the second gets the port.
    ASSERT_TRUE(control_->Output(kQuery));
    EXPECT_EQ(device_.Read(kQuery.size()), kQuery);
    ASSERT_TRUE(control_->SetPortOpen(false));
    EXPECT_TRUE(second.SetPortOpen(true)) << second.errorString().toStdString();
}

TEST_F(PtyControlTest, ClosingDiscardsBufferedBytes)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(0));
    ASSERT_TRUE(device_.Write("abc"));
    ASSERT_TRUE(WaitForBuffered(3));
    ASSERT_TRUE(control_->SetPortOpen(false));
    EXPECT_EQ(control_->InBufferCount(), 0);
    EXPECT_TRUE(control_->Input().isEmpty());
}

TEST_F(PtyControlTest, VanishingDeviceRaisesOneEventAndClosesThePort)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(1));
    ASSERT_TRUE(device_.Write("hi"));
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(control_->Input(), QByteArray("hi"));
    events_.clear();

    // Mid-exchange: the request is out, the reply never comes.
    ASSERT_TRUE(control_->SetRThreshold(9));
    ASSERT_TRUE(control_->Output(kQuery));
    EXPECT_EQ(device_.Read(kQuery.size()), kQuery);
    device_.CloseMaster();

    ASSERT_TRUE(WaitForEvents(1));
    const double cpuBefore = qh::test::ProcessCpuSeconds();
    RunEventLoopFor(1000);
    const double cpuUsed = qh::test::ProcessCpuSeconds() - cpuBefore;
    // An idle loop uses a few milliseconds; one spinning on the dead port
    // uses most of the second even on a busy machine.
    RecordProperty("cpu_ms", int(cpuUsed * 1000));
    EXPECT_LT(cpuUsed, 0.1) << "busy loop after the hang-up";

    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].code, CommEvents::DeviceLost);
    EXPECT_FALSE(events_[0].portOpen);
    EXPECT_FALSE(control_->PortOpen());
    EXPECT_FALSE(control_->errorString().isEmpty());
    EXPECT_FALSE(Call([&] { return control_->Output(kQuery); }));
    // The device is gone for good: a new open fails and stays closed.
    EXPECT_FALSE(control_->SetPortOpen(true));
    EXPECT_FALSE(control_->PortOpen());
    RunEventLoopFor(50);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(PtyControlTest, OverflowDropsBytesAndReportsOnceUntilEmptied)
{
    constexpr int limit = SerialCommControl::ReceiveBufferLimit;
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(control_->SetRThreshold(0));

    QByteArray stream;
    for (int i = 0; i < 3 * limit; ++i)
        stream.append(char(i * 7 + i / 251));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        events_.clear();
        ASSERT_TRUE(device_.Write(stream));
        ASSERT_TRUE(WaitForBuffered(limit));
        RunEventLoopFor(100);
        EXPECT_EQ(control_->InBufferCount(), limit);
        ASSERT_EQ(events_.size(), 1u);
        EXPECT_EQ(events_[0].code, CommEvents::RxOver);
        // The first bytes are kept, the rest dropped.
        EXPECT_EQ(control_->Input(), stream.left(limit));
    }
}

}  // namespace
}  // namespace qh::test
