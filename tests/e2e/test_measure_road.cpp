// The road of a measurement end to end: "单次" and cyclic polling through the
// real serial control to the simulated sensor and back into the read-outs.
#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support_sensor_window.h"

namespace qh::e2e {
namespace {

constexpr auto kFixedReply = " 01 03 04 09 E2 11 94 54 66";  // 25.30 and 45.00 from address 1

QColor TextColour(const QLineEdit* box) { return box->palette().color(QPalette::Text); }

void PaintRed(QLineEdit* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, Qt::red);
    box->setPalette(palette);
}

struct OnceCase {
    const char* name;
    QStringList simOptions;
    QString tAdj;
    QString hAdj;
    QString temperature;
    QString humidity;
    int errCountRise;  // the event plus one per invalid register
};

class SingleQuery : public ::testing::TestWithParam<OnceCase> {};

TEST_P(SingleQuery, ShowsTheSensorsReadings) {
    const OnceCase& c = GetParam();
    SensorWindow road;
    QString error;
    ASSERT_TRUE(road.Start(c.simOptions, error)) << error.toStdString();
    frmMain& w = road.Window();
    w.txtTAdj->setText(c.tAdj);
    w.txtHAdj->setText(c.hAdj);
    for (QLineEdit* readOut : w.txtValue) {
        readOut->setText(QStringLiteral("?"));
        PaintRed(readOut);
    }
    const int errCountBefore = w.ErrCount;

    w.comDoOnce->click();
    EXPECT_EQ(w.txtCommand->text(), QStringLiteral("01 03 00 00 00 02 C4 0B "));
    EXPECT_EQ(w.FrontLamp(), w.ImgYellow);
    ASSERT_TRUE(WaitUntil([&] { return road.ReceiveEvents() == 1; }));

    EXPECT_EQ(w.txtValue[0]->text(), c.temperature);
    EXPECT_EQ(w.txtValue[1]->text(), c.humidity);
    EXPECT_EQ(TextColour(w.txtValue[0]), QColor(Qt::black));
    EXPECT_EQ(TextColour(w.txtValue[1]), QColor(Qt::black));
    EXPECT_EQ(w.txtState->toPlainText().size(), 27);  // nine bytes, each " XX"
    EXPECT_TRUE(w.txtState->toPlainText().startsWith(QStringLiteral(" 01 03 04")));
    EXPECT_EQ(w.FrontLamp(), w.imgConnected);
    EXPECT_EQ(w.ErrCount, errCountBefore + c.errCountRise);
    EXPECT_EQ(w.lblErrCounter->text(), QString::number(w.ErrCount));
    EXPECT_EQ(road.OtherEvents(), 0);
    EXPECT_TRUE(road.Boxes().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SingleQuery,
    ::testing::Values(OnceCase{"Fixed", {"--fixed"}, "0", "0", "25.30", "45.00", 1},
                      OnceCase{"Corrected", {"--fixed"}, "1.5", "-5", "26.80", "40.00", 1},
                      // A negative reading takes no correction.
                      OnceCase{"NegativeAndSmall", {"--temp", "-2.00", "--hum", "0.50"}, "1", "0.25", "-2.00", "0.75", 1},
                      OnceCase{"HumidityInvalid", {"--fixed", "--invalid", "1"}, "0", "0", "25.30", "0", 2},
                      OnceCase{"BothInvalid", {"--fixed", "--invalid", "0", "--invalid", "1"}, "0", "0", "0", "0", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleQueryText, ShowsTheReplyBytesInHex) {
    SensorWindow road;
    QString error;
    ASSERT_TRUE(road.Start({"--fixed"}, error)) << error.toStdString();
    road.Window().comDoOnce->click();
    ASSERT_TRUE(WaitUntil([&] { return road.ReceiveEvents() == 1; }));
    EXPECT_EQ(road.Window().txtState->toPlainText(), QString::fromLatin1(kFixedReply));
}

struct CycleCase {
    const char* name;
    QStringList simOptions;
    QString reply;         // txtState after every answered poll
    QString temperature;
    QString humidity;
    int errCountPerReply;  // the event plus one per invalid register
    int dropEvery;         // 0: every poll is answered
};

class CyclicPolling : public ::testing::TestWithParam<CycleCase> {};

// At 50 ms every poll is answered long before the next one empties the
// buffer, so each poll gives exactly one receive event, except the replies
// the simulator drops on purpose.
TEST_P(CyclicPolling, OneReplyPerAnsweredPoll) {
    const CycleCase& c = GetParam();
    constexpr int kPolls = 40;
    SensorWindow road;
    QString error;
    ASSERT_TRUE(road.Start(c.simOptions, error)) << error.toStdString();
    frmMain& w = road.Window();
    w.txtTimerSet->setText(QStringLiteral("50"));

    w.cmdOneM->click();
    EXPECT_EQ(w.ErrCount, 1);
    ASSERT_TRUE(WaitUntil([&] { return road.Polls() >= kPolls; }, 60000)) << "polls: " << road.Polls();
    w.cmdStopOnce->click();
    const int polls = road.Polls();
    const int dropped = c.dropEvery > 0 ? polls / c.dropEvery : 0;
    // The last poll may still be on its way.
    WaitUntil([&] { return road.ReceiveEvents() >= polls - dropped; }, 5000);
    RunFor(200);  // nothing more may come after the polls stopped
    EXPECT_EQ(road.Polls(), polls);

    const int replies = road.ReceiveEvents();
    EXPECT_LE(replies, polls - dropped);
    EXPECT_GE(replies, polls - dropped - 1);
    EXPECT_EQ(road.OtherEvents(), 0);
    EXPECT_EQ(w.ErrCount, 1 + c.errCountPerReply * replies);
    EXPECT_EQ(w.lblErrCounter->text(), QString::number(w.ErrCount));
    for (std::size_t i = 0; i < road.Replies().size(); ++i) {
        const HandledReply& r = road.Replies()[i];
        EXPECT_EQ(r.state, c.reply) << "reply " << i;
        EXPECT_EQ(r.value0, c.temperature) << "reply " << i;
        EXPECT_EQ(r.value1, c.humidity) << "reply " << i;
    }
    EXPECT_TRUE(road.Boxes().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CyclicPolling,
    ::testing::Values(CycleCase{"Answered", {"--fixed"}, kFixedReply, "25.30", "45.00", 1, 0},
                      // Each reply in three pieces: the threshold still gives one event per reply.
                      CycleCase{"InPieces", {"--fixed", "--pieces", "3", "--gap", "5"}, kFixedReply, "25.30", "45.00", 1, 0},
                      CycleCase{"HumidityInvalid", {"--fixed", "--invalid", "1"}, " 01 03 04 09 E2 FF FF 58 29", "25.30", "0", 2, 0},
                      CycleCase{"EveryThirdDropped", {"--fixed", "--drop", "3"}, kFixedReply, "25.30", "45.00", 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Cyclic polling with the drifting sensor: every reply is decoded into
// readings that stay on the simulator's scale.
TEST(CyclicPollingDrift, EveryReplyDecoded) {
    SensorWindow road;
    QString error;
    ASSERT_TRUE(road.Start({}, error)) << error.toStdString();
    frmMain& w = road.Window();
    w.txtTimerSet->setText(QStringLiteral("50"));
    w.cmdOneM->click();
    ASSERT_TRUE(WaitUntil([&] { return road.ReceiveEvents() >= 20; }, 60000));
    w.cmdStopOnce->click();
    for (const HandledReply& r : road.Replies()) {
        bool tempOk = false;
        bool humOk = false;
        const double temperature = r.value0.toDouble(&tempOk);
        const double humidity = r.value1.toDouble(&humOk);
        EXPECT_TRUE(tempOk && temperature > 20 && temperature < 30) << r.value0.toStdString();
        EXPECT_TRUE(humOk && humidity > 35 && humidity < 65) << r.value1.toStdString();
        EXPECT_EQ(r.state.size(), 27);
    }
}

}  // namespace
}  // namespace qh::e2e
