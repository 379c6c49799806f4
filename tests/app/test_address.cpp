// "读地址", "执行" and the address reply, against the fake serial control.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/message_boxes.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

const char* const kCurrentFormatMsg = "你输入的原设备地址格式有误!";
const char* const kNewFormatMsg = "你输入的目标设备地址格式有误!";
const char* const kNewRangeMsg = "请指定正确的设备地址，正确值范围为0-249!";
const char* const kCurrentRangeMsg = "你输入的原设备地址超出范围，正确值范围为0-255!";
const char* const kReadFrame = "FA 25 02 00 00 01 99 FE";

QByteArray Bytes(const char* hex) { return QByteArray::fromHex(hex); }

struct ChangeCase {
    const char* current;
    const char* next;
    const char* frame;    // nullptr: rejected
    const char* message;  // the only message when rejected
};

const ChangeCase kChanges[] = {
    {"1", "2", "01 06 0B 00 00 02 0A 2F", nullptr},
    {"10", "15", "0A 06 0B 00 00 0F CA 91", nullptr},
    {"1", "249", "01 06 0B 00 00 F9 4B AC", nullptr},
    {"1", "249.9", "01 06 0B 00 00 F9 4B AC", nullptr},
    {"1", "0", "01 06 0B 00 00 00 8B EE", nullptr},
    {"1.9", "2", "01 06 0B 00 00 02 0A 2F", nullptr},
    {"255", "2", "FF 06 0B 00 00 02 1F F1", nullptr},
    {"0", "2", "00 06 0B 00 00 02 0B FE", nullptr},
    {"1", "250", nullptr, kNewRangeMsg},
    {"1", "-1", nullptr, kNewRangeMsg},
    {"1", "-0.5", nullptr, kNewRangeMsg},
    {"256", "2", nullptr, kCurrentRangeMsg},
    {"-0.5", "2", nullptr, kCurrentRangeMsg},
    {"x", "y", nullptr, kCurrentFormatMsg},
    {"", "2", nullptr, kCurrentFormatMsg},
    {"x", "250", nullptr, kCurrentFormatMsg},
    {"1", "y", nullptr, kNewFormatMsg},
    {"1", "", nullptr, kNewFormatMsg},
    {"300", "250", nullptr, kNewRangeMsg},  // the new address is checked first
};

TEST(ChangeAddress, ChecksAndFrames) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.next);
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.txtSetID[0]->setText(QString::fromUtf8(c.current));
        w.txtSetID[1]->setText(QString::fromUtf8(c.next));
        w.txtState->setPlainText(QStringLiteral(" 01"));
        w.txtCommand->setText(QStringLiteral("previous"));
        w.CmdText = QStringLiteral("stale");
        w.ReplyKind = 1;
        w.ReplyLen = 9;
        QLabel* lampBefore = w.FrontLamp();

        w.cmdChangeID_Click();

        if (c.frame) {
            EXPECT_TRUE(h.boxes->shown.empty());
            const QStringList expected = {
                "InBufferCount=0", "InputLen=0", "InputMode=1", "RThreshold=0", "RThreshold=6",
                QStringLiteral("Output=") + QLatin1String(c.frame),
            };
            EXPECT_EQ(h.comm->calls, expected);
            ASSERT_EQ(h.comm->sent.size(), 1);
            EXPECT_EQ(h.comm->sent[0], Bytes(c.frame));
            EXPECT_EQ(w.txtCommand->text(), QString::fromLatin1(c.frame) + QLatin1Char(' '));
            EXPECT_EQ(w.CmdText, w.txtCommand->text());
            EXPECT_EQ(w.ReplyKind, 5);
            EXPECT_EQ(w.ReplyLen, 6);
            EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
            EXPECT_EQ(w.FrontLamp(), w.imgConnected);
        } else {
            ASSERT_EQ(h.boxes->Texts(), QStringList{Tr(c.message)});
            EXPECT_TRUE(h.boxes->shown[0].title.isEmpty() || h.boxes->shown[0].title == ProgramTitle());
            EXPECT_EQ(h.boxes->shown[0].icon, MessageIcon::None);
            EXPECT_TRUE(h.comm->calls.isEmpty());
            EXPECT_EQ(w.txtState->toPlainText(), QStringLiteral(" 01"));
            EXPECT_EQ(w.txtCommand->text(), QStringLiteral("previous"));
            EXPECT_EQ(w.ReplyKind, 1);
            EXPECT_EQ(w.ReplyLen, 9);
            EXPECT_EQ(w.FrontLamp(), lampBefore);
            // CmdText is emptied only once both boxes hold numbers
            const bool bothNumeric = c.message != kCurrentFormatMsg && c.message != kNewFormatMsg;
            EXPECT_EQ(w.CmdText.isEmpty(), bothNumeric);
        }
    }
}

TEST(ReadAddress, FixedFrameWhateverTheBoxesHold) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtSetID[0]->setText(QStringLiteral("x"));
    w.txtSetID[1]->setText(QStringLiteral("999"));
    w.txtStationID->setText(QStringLiteral("abc"));
    w.txtState->setPlainText(QStringLiteral(" 01"));

    w.cmdReadAdd_Click();
    w.cmdReadAdd_Click();

    const QStringList once = {
        "InBufferCount=0", "InputLen=0", "InputMode=1", "RThreshold=0", "RThreshold=6",
        QStringLiteral("Output=") + kReadFrame,
    };
    EXPECT_EQ(h.comm->calls, once + once);
    ASSERT_EQ(h.comm->sent.size(), 2);
    EXPECT_EQ(h.comm->sent[0], Bytes(kReadFrame));
    EXPECT_EQ(h.comm->sent[1], Bytes(kReadFrame));
    EXPECT_EQ(w.txtCommand->text(), QString::fromLatin1(kReadFrame) + QLatin1Char(' '));
    EXPECT_EQ(w.ReplyLen, 7);
    EXPECT_EQ(h.comm->rThreshold, 6);
    EXPECT_EQ(w.ReplyKind, 5);
    EXPECT_EQ(w.HiByte, 0x99);
    EXPECT_EQ(w.LoByte, 0xFE);
    EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
    EXPECT_EQ(w.FrontLamp(), w.imgConnected);
    EXPECT_TRUE(h.boxes->shown.empty());
}

// Both buttons with the port closed, with the control accepting or refusing
// the serial steps: red lamp, command shown, nothing sent, no message.
TEST(AddressTools, PortClosed) {
    struct Button {
        const char* name;
        void (frmMain::*click)();
        const char* command;
        std::int16_t replyLen;
    };
    const Button buttons[] = {
        {"read", &frmMain::cmdReadAdd_Click, kReadFrame, 7},
        {"change", &frmMain::cmdChangeID_Click, "01 06 0B 00 00 02 0A 2F", 6},
    };
    for (const Button& b : buttons) {
        for (bool refuseWhileClosed : {false, true}) {
            SCOPED_TRACE(std::string(b.name) + (refuseWhileClosed ? ", steps refused" : ""));
            WindowHarness h;
            h.StartedUp();
            frmMain& w = *h.window;
            w.txtSetID[0]->setText(QStringLiteral("1"));
            w.txtSetID[1]->setText(QStringLiteral("2"));
            w.comDoOnce_Click();  // yellow lamp, ReplyKind 1
            h.comm->portOpen = false;
            if (refuseWhileClosed) {
                for (const char* member : {"InBufferCount", "InputLen", "InputMode", "RThreshold"}) {
                    h.comm->refuse.insert(QString::fromLatin1(member));
                }
            }
            h.comm->sent.clear();
            h.comm->ClearCalls();
            w.txtState->setPlainText(QStringLiteral(" 01"));

            (w.*b.click)();

            EXPECT_EQ(w.FrontLamp(), w.imgNotConnected);
            EXPECT_TRUE(h.comm->sent.isEmpty());
            EXPECT_FALSE(h.comm->calls.join(',').contains(QStringLiteral("Output")));
            EXPECT_TRUE(h.boxes->shown.empty());
            EXPECT_EQ(w.txtCommand->text(), QString::fromLatin1(b.command) + QLatin1Char(' '));
            EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
            EXPECT_EQ(w.ReplyKind, 5);
            EXPECT_EQ(w.ReplyLen, b.replyLen);
        }
    }
}

TEST(AddressTools, GreenLampBeforeSending) {
    for (auto click : {&frmMain::cmdReadAdd_Click, &frmMain::cmdChangeID_Click}) {
        WindowHarness h;
        h.StartedUp();
        h.window->comDoOnce_Click();  // yellow first
        QLabel* lampWhileSending = nullptr;
        h.comm->whileSending = [&](const QByteArray&) { lampWhileSending = h.window->FrontLamp(); };
        ((*h.window).*click)();
        EXPECT_EQ(lampWhileSending, h.window->imgConnected);
    }
}

TEST(AddressTools, FailedSendStillShowsTheCommand) {
    WindowHarness h;
    h.StartedUp();
    h.comm->refuse.insert(QStringLiteral("Output"));
    h.window->cmdReadAdd_Click();
    EXPECT_EQ(h.window->txtCommand->text(), QString::fromLatin1(kReadFrame) + QLatin1Char(' '));
    EXPECT_EQ(h.window->FrontLamp(), h.window->imgConnected);
    EXPECT_TRUE(h.boxes->shown.empty());
}

struct AddressReplyCase {
    const char* bytes;
    const char* address;  // nullptr: boxes unchanged
};

const AddressReplyCase kAddressReplies[] = {
    {"0A 25 02 00 00 00", "10"},
    {"00 06 0B 00 00 02", "0"},
    {"FF", "255"},
    {"07", "7"},
    {"", nullptr},
};

TEST(AddressReply, FirstByteGoesIntoBothBoxes) {
    for (const AddressReplyCase& c : kAddressReplies) {
        SCOPED_TRACE(c.bytes);
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.cmdReadAdd_Click();
        w.txtSetID[0]->setText(QStringLiteral("1"));
        w.txtStationID->setText(QStringLiteral("1"));

        h.comm->Receive(QByteArray::fromHex(c.bytes));

        const QString expected = QString::fromLatin1(c.address ? c.address : "1");
        EXPECT_EQ(w.txtSetID[0]->text(), expected);
        EXPECT_EQ(w.txtStationID->text(), expected);
        EXPECT_EQ(w.txtSetID[1]->text(), QStringLiteral("1"));
        EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("0"));
        EXPECT_EQ(w.txtValue[1]->text(), QStringLiteral("0"));
        EXPECT_EQ(w.FrontLamp(), w.imgConnected);
        EXPECT_EQ(w.ReplyKind, 5);
    }
}

TEST(AddressReply, LaterEventsAreAddressRepliesUntilTheNextRequest) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtSetID[1]->setText(QStringLiteral("2"));
    w.cmdChangeID_Click();

    h.comm->Receive(Bytes("02 06 0B 00 00 02"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("2"));
    h.comm->Receive(Bytes("03"));
    EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("3"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("3"));
    EXPECT_EQ(w.txtState->toPlainText(), QStringLiteral(" 03"));

    // the next measurement query goes to the address the device gave
    h.comm->sent.clear();
    w.comDoOnce_Click();
    ASSERT_EQ(h.comm->sent.size(), 1);
    EXPECT_EQ(quint8(h.comm->sent[0][0]), 3);
    EXPECT_EQ(w.ReplyKind, 1);
    h.comm->Receive(Bytes("07 03 04 09 E2 11 94 00 00"));
    EXPECT_EQ(w.txtStationID->text(), QStringLiteral("3"));
    EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("25.30"));
}

}  // namespace
}  // namespace qh::test
