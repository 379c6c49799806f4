// Requests and replies through the Win32 transport to the simulated sensor:
// the CLI's Transaction as read, poll and address use it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWinEventNotifier>
#include <memory>

#include "engine/measurement.h"
#include "line/connection.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "transport/line_port_factory.h"
#include "tests/windows/win_test_ports.h"

namespace qh {
namespace {

using wintest::SensorBaud;
using wintest::SensorPort;

class ExchangeWithSensor : public ::testing::Test {
protected:
    void SetUp() override {
        const auto opened = OpenLine(*line_, SerialDevice{SensorPort().toStdString()}, SensorBaud(), std::nullopt);
        ASSERT_TRUE(opened) << opened.error().text;
    }

    ExchangeResult Measure(std::uint8_t address, int retries = 0) {
        Transaction transaction(line_.get(), FramingKind::Rtu);
        return transaction.Run(OrderFor(MeasurementFrame(address, MeasurementOptions{}), 1000, retries));
    }

    std::unique_ptr<LinePort> line_ = MakeLinePort(SerialDevice{SensorPort().toStdString()});
};

TEST_F(ExchangeWithSensor, TheSensorAnswersAMeasurement) {
    const ExchangeResult result = Measure(1);
    EXPECT_TRUE(result.portError.empty()) << result.portError;
    ASSERT_EQ(result.outcome, ReplyOutcome::Answered);
    const Readings readings = DecodeMeasurement(result.reply, MeasurementOptions{});
    EXPECT_FALSE(readings.temperature.shown.empty());
    EXPECT_FALSE(readings.humidity.shown.empty());
}

// Every request gets its own reply, none left over for the next.
TEST_F(ExchangeWithSensor, ManyExchangesInARowEachAnswered) {
    for (int i = 0; i < 20; ++i) {
        const ExchangeResult result = Measure(1);
        ASSERT_EQ(result.outcome, ReplyOutcome::Answered) << "exchange " << i;
        EXPECT_EQ(result.attempts, 1) << "exchange " << i;
    }
}

// Nobody at that address: the wait ends by the timeout, after each retry.
TEST_F(ExchangeWithSensor, SilenceIsATimeoutAfterTheRetries) {
    const ExchangeResult result = Measure(77, 2);
    EXPECT_TRUE(result.portError.empty()) << result.portError;
    EXPECT_EQ(result.outcome, ReplyOutcome::Timeout);
    EXPECT_EQ(result.attempts, 3);
}

// A wake-up that comes after its wait was taken (waitForReadyRead took it
// first, under load) finds the next wait still under way: that is no
// failure, and the next reply still arrives.
TEST_F(ExchangeWithSensor, AWakeUpForAWaitAlreadyTakenIsNoFailure) {
    bool failed = false;
    QObject::connect(line_.get(), &LinePort::failed, [&] { failed = true; });
    auto* notifier = line_->findChild<QWinEventNotifier*>();
    ASSERT_NE(notifier, nullptr);
    Qt::HANDLE event = notifier->handle();
    ASSERT_TRUE(QMetaObject::invokeMethod(notifier, "activated", Qt::DirectConnection,
                                          QGenericArgument("HANDLE", &event)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed);
    EXPECT_EQ(Measure(1).outcome, ReplyOutcome::Answered);
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace qh
