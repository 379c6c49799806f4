// The address tools end to end: the simulated sensor's address is read,
// changed, and then used by the measurement query.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support_sensor_window.h"

namespace qh::e2e {
namespace {

// Long enough for any answer from the simulator, which replies at once.
constexpr int kSilenceMs = 500;

class AddressTools : public ::testing::Test {
protected:
    SensorWindow road;

    void SetUp() override {
        QString error;
        ASSERT_TRUE(road.Start({"--fixed"}, error)) << error.toStdString();
    }

    // Presses the button and waits for one more receive event.
    bool PressAndWaitForReply(QPushButton* button) {
        const int before = road.ReceiveEvents();
        button->click();
        return WaitUntil([&] { return road.ReceiveEvents() == before + 1; });
    }

    void ClearReadOuts() {
        for (QLineEdit* readOut : road.Window().txtValue) readOut->setText(QStringLiteral("?"));
    }
};

TEST_F(AddressTools, ReadAddressFillsBothBoxes) {
    frmMain& w = road.Window();
    w.txtSetID[0]->setText(QStringLiteral("77"));
    w.txtStationID->setText(QStringLiteral("77"));

    ASSERT_TRUE(PressAndWaitForReply(w.cmdReadAdd));
    EXPECT_EQ(w.txtCommand->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    EXPECT_TRUE(w.txtState->toPlainText().startsWith(QStringLiteral(" 01 ")));
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("1"));
    EXPECT_EQ(w.FrontLamp(), w.imgConnected);
    EXPECT_EQ(road.Replies().back().value0, QStringLiteral("0"));  // read-outs untouched
    EXPECT_TRUE(road.Boxes().shown.empty());
}

TEST_F(AddressTools, ChangeFromOneToTwoThenMeasureAtTheNewAddress) {
    frmMain& w = road.Window();
    ASSERT_TRUE(PressAndWaitForReply(w.cmdReadAdd));
    ASSERT_EQ(w.txtSetID[0]->text(), QStringLiteral("1"));

    w.txtSetID[1]->setText(QStringLiteral("2"));
    ASSERT_TRUE(PressAndWaitForReply(w.cmdChangeID));
    EXPECT_EQ(w.txtCommand->text(), QStringLiteral("01 06 0B 00 00 02 0A 2F "));
    EXPECT_TRUE(w.txtState->toPlainText().startsWith(QStringLiteral(" 02 ")));
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("2"));

    // "单次" now goes to address 2, and the device there answers.
    ClearReadOuts();
    ASSERT_TRUE(PressAndWaitForReply(w.comDoOnce));
    EXPECT_EQ(w.txtCommand->text().left(3), QStringLiteral("02 "));
    EXPECT_TRUE(w.txtState->toPlainText().startsWith(QStringLiteral(" 02 03 04")));
    EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("25.30"));
    EXPECT_EQ(w.txtValue[1]->text(), QStringLiteral("45.00"));

    // The old address is silent now.
    ClearReadOuts();
    const int events = road.ReceiveEvents();
    const int errCount = w.ErrCount;
    w.txtStationID->setText(QStringLiteral("1"));
    w.comDoOnce->click();
    RunFor(kSilenceMs);
    EXPECT_EQ(road.ReceiveEvents(), events);
    EXPECT_EQ(w.ErrCount, errCount);
    EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("?"));
    EXPECT_EQ(w.FrontLamp(), w.ImgYellow);  // still waiting

    // The device says so itself.
    ASSERT_TRUE(PressAndWaitForReply(w.cmdReadAdd));
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("2"));
    EXPECT_TRUE(road.Boxes().shown.empty());
}

// A change to the address the device does not have goes unanswered and
// leaves the boxes as they were.
TEST_F(AddressTools, ChangeAtAnotherAddressIsNotAnswered) {
    frmMain& w = road.Window();
    w.txtSetID[0]->setText(QStringLiteral("5"));
    w.txtSetID[1]->setText(QStringLiteral("6"));
    w.cmdChangeID->click();
    RunFor(kSilenceMs);
    EXPECT_EQ(road.ReceiveEvents(), 0);
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("5"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("1"));

    ASSERT_TRUE(PressAndWaitForReply(w.cmdReadAdd));
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("1"));  // unchanged on the device
}

}  // namespace
}  // namespace qh::e2e
