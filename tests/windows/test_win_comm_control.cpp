// The window's serial control on the Win32 transport: the events and
// messages its handlers see on Linux.
#include <gtest/gtest.h>

#include <vector>

#include "engine/measurement.h"
#include "protocol/reply_validation.h"
#include "serial/serial_comm_control.h"
#include "tests/windows/win_test_ports.h"

namespace qh {
namespace {

using wintest::MissingPort;
using wintest::PortNumber;
using wintest::RunUntil;
using wintest::SensorBaud;
using wintest::SensorPort;

class ControlOnCom : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&control_, &CommControl::OnComm, [this] { events_.push_back(control_.CommEvent()); });
        ASSERT_TRUE(control_.SetSettings(QStringLiteral("%1,N,8,1").arg(SensorBaud())));
    }

    SerialCommControl control_{QStringLiteral(".")};
    std::vector<int> events_;
};

TEST_F(ControlOnCom, AQueryRaisesTheReceiveEventWithTheWholeReply) {
    ASSERT_TRUE(control_.SetCommPort(PortNumber(SensorPort())));
    ASSERT_TRUE(control_.SetPortOpen(true)) << control_.errorString().toStdString();
    // The window seals its own frames: the control carries them as they are.
    const Frame frame = Sealed(MeasurementFrame(1, MeasurementOptions{}));
    const std::size_t replyLength = ExpectationFor(frame).length;
    ASSERT_TRUE(control_.SetRThreshold(int(replyLength)));
    ASSERT_TRUE(control_.Output(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()))))
        << control_.errorString().toStdString();

    ASSERT_TRUE(RunUntil([&] { return !events_.empty(); }));
    EXPECT_EQ(events_.front(), CommEvents::Receive);
    const QByteArray reply = control_.Input();
    EXPECT_EQ(reply.size(), qsizetype(replyLength));
    const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
    EXPECT_FALSE(DecodeMeasurement(bytes, MeasurementOptions{}).temperature.shown.empty());
}

TEST_F(ControlOnCom, AMissingPortIsRefusedNamingPortAndDevice) {
    ASSERT_TRUE(control_.SetCommPort(PortNumber(MissingPort())));
    EXPECT_FALSE(control_.SetPortOpen(true));
    EXPECT_FALSE(control_.PortOpen());
    const QString prefix = QStringLiteral("cannot open %1 (%1): ").arg(MissingPort());
    EXPECT_TRUE(control_.errorString().startsWith(prefix)) << control_.errorString().toStdString();
}

TEST_F(ControlOnCom, ASecondControlIsRefusedWhileTheFirstHoldsThePort) {
    if (wintest::UnderWine()) GTEST_SKIP() << "Wine does not refuse a second opener";
    ASSERT_TRUE(control_.SetCommPort(PortNumber(SensorPort())));
    ASSERT_TRUE(control_.SetPortOpen(true)) << control_.errorString().toStdString();
    SerialCommControl second(QStringLiteral("."));
    ASSERT_TRUE(second.SetCommPort(PortNumber(SensorPort())));
    EXPECT_FALSE(second.SetPortOpen(true));
    control_.SetPortOpen(false);
    EXPECT_TRUE(second.SetPortOpen(true)) << second.errorString().toStdString();
}

}  // namespace
}  // namespace qh
