// "单次": the checks of the four MODBUS boxes, the frame, the serial steps and
// the port-closed path, against the fake serial control.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/message_boxes.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

// The device, function and start address boxes use one text for both failures, not a number and
// out of range. The register count alone has a second text for its range, so its rows show which
// of the two checks refused it.
const char* const kStationMsg = "你输入的设备地址格式有误!";
const char* const kFunctionMsg = "你输入的功能码格式有误!";
const char* const kLengthMsg = "你输入的数据长度格式有误!";
const char* const kStartMsg = "你输入的起始地址格式有误!";
const char* const kLengthRangeMsg = "你输入的数据长度格式有误,正确的值应该为1-2!";
const char* const kPortMsg = "打开串口出错，请确定串口是否已被占用";

// The frame for the values in the boxes after start-up: device 1, function 3, start address 0, two
// registers. It is written with single blanks and capitals because the tests also compare it with
// the text in the command box.
const char* const kStandard = "01 03 00 00 00 02 C4 0B";

// The texts typed into the four boxes and the one outcome. Exactly one of frame and message is set
// in a row, and the test picks its branch by whether frame is null.
struct QueryCase {
    const char* name;
    const char* station;
    const char* function;
    const char* length;
    const char* start;
    const char* frame;    // the frame sent, or nullptr when rejected
    const char* message;  // the only message shown when rejected
};

// "Whole part" means rounding down, not cutting off: -0.5 becomes -1 and is refused, where cutting
// off would give an acceptable 0. The function code is rounded instead, so -0.4 becomes 0 and
// passes, while 255.5 becomes 256 and fails. The last rows fix the order among the range checks as
// well: count, device, function, start address. A row with two bad boxes must show the message of
// the earlier check and no other.
const QueryCase kCases[] = {
    {"boxes as after start-up", "1", "3", "2", "0", kStandard, nullptr},
    {"one register", "1", "3", "1", "0", "01 03 00 00 00 01 84 0A", nullptr},
    {"device 2", "2", "3", "2", "0", "02 03 00 00 00 02 C4 38", nullptr},
    {"device 2, start 1, one register", "2", "3", "1", "1", "02 03 00 01 00 01 D5 F9", nullptr},
    // register count: whole part, 1 or 2
    {"count 2.9 is 2", "1", "3", "2.9", "0", kStandard, nullptr},
    {"count 1.5 is 1", "1", "3", "1.5", "0", "01 03 00 00 00 01 84 0A", nullptr},
    {"count 0", "1", "3", "0", "0", nullptr, kLengthRangeMsg},
    {"count 3", "1", "3", "3", "0", nullptr, kLengthRangeMsg},
    {"count -1", "1", "3", "-1", "0", nullptr, kLengthRangeMsg},
    {"count 0.9 (whole part 0)", "1", "3", "0.9", "0", nullptr, kLengthRangeMsg},
    {"count empty", "1", "3", "", "0", nullptr, kLengthMsg},
    {"count abc", "1", "3", "abc", "0", nullptr, kLengthMsg},
    // function code: rounded value, halves to even
    {"function 3.5 is 4", "1", "3.5", "2", "0", "01 04 00 00 00 02 71 CB", nullptr},
    {"function 2.5 is 2", "1", "2.5", "2", "0", "01 02 00 00 00 02 F9 CB", nullptr},
    {"function 4.4 is 4", "1", "4.4", "2", "0", "01 04 00 00 00 02 71 CB", nullptr},
    {"function -0.4 is 0", "1", "-0.4", "2", "0", "01 00 00 00 00 02 80 0B", nullptr},
    {"function 255", "1", "255", "2", "0", "01 FF 00 00 00 02 94 1F", nullptr},
    {"function 255.5 (256)", "1", "255.5", "2", "0", nullptr, kFunctionMsg},
    {"function -0.6 (-1)", "1", "-0.6", "2", "0", nullptr, kFunctionMsg},
    {"function empty", "1", "", "2", "0", nullptr, kFunctionMsg},
    // device address: whole part
    {"device 1.9 is 1", "1.9", "3", "2", "0", kStandard, nullptr},
    {"device 0", "0", "3", "2", "0", "00 03 00 00 00 02 C5 DA", nullptr},
    {"device 255.9 is 255", "255.9", "3", "2", "0", "FF 03 00 00 00 02 D1 D5", nullptr},
    {"device with blanks around", " 2 ", "3", "2", "0", "02 03 00 00 00 02 C4 38", nullptr},
    {"device 256", "256", "3", "2", "0", nullptr, kStationMsg},
    {"device -0.5 (-1)", "-0.5", "3", "2", "0", nullptr, kStationMsg},
    {"device empty", "", "3", "2", "0", nullptr, kStationMsg},
    {"device 0x01", "0x01", "3", "2", "0", nullptr, kStationMsg},
    // start address: whole part
    {"start 255", "1", "3", "2", "255", "01 03 00 FF 00 02 F4 3B", nullptr},
    {"start 256", "1", "3", "2", "256", nullptr, kStartMsg},
    {"start -0.5 (-1)", "1", "3", "2", "-0.5", nullptr, kStartMsg},
    // order of the checks: numeric checks first (device, function, count, start), then ranges
    {"count and start non-numeric", "1", "3", "x", "y", nullptr, kLengthMsg},
    {"start non-numeric, count 5", "1", "3", "5", "y", nullptr, kStartMsg},
    {"device and function non-numeric", "x", "y", "2", "0", nullptr, kStationMsg},
    {"function non-numeric, count 5", "1", "y", "5", "0", nullptr, kFunctionMsg},
    {"count 5 before device 300", "300", "3", "5", "0", nullptr, kLengthRangeMsg},
    {"device 300 before function 256", "300", "256", "2", "0", nullptr, kStationMsg},
    {"function 256 before start 256", "1", "256", "2", "256", nullptr, kFunctionMsg},
};

// fromHex skips characters that are not hex digits, so the blanks between the bytes do no harm.
QByteArray Bytes(const char* hex) { return QByteArray::fromHex(hex); }

// Each row runs one query in a new window. An accepted row must leave the frame, the command text
// and the armed reply in agreement; a rejected row must leave the window as it was apart from the
// message and the emptied CmdText.
TEST(QueryOnce, ChecksAndFrames) {
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.txtStationID->setText(QString::fromUtf8(c.station));
        w.txtFunID->setText(QString::fromUtf8(c.function));
        w.txtDataLength->setText(QString::fromUtf8(c.length));
        w.txtStartID->setText(QString::fromUtf8(c.start));
        // Marks left by a supposed earlier query. They show what the click clears, replaces or
        // keeps, which differs between accepted and rejected input.
        w.txtState->setPlainText(QStringLiteral(" 01 02"));
        w.txtCommand->setText(QStringLiteral("previous"));
        w.CmdText = QStringLiteral("stale");
        // Compared in the rejected branch, where the lamp must not change.
        QLabel* lampBefore = w.FrontLamp();

        w.comDoOnce_Click();

        if (c.frame) {
            const QByteArray frame = Bytes(c.frame);
            EXPECT_TRUE(h.boxes->shown.empty());
            ASSERT_EQ(h.comm->sent.size(), 1);
            // Compared as hex text, so that a failure prints readable bytes.
            EXPECT_EQ(h.comm->sent[0].toHex(' ').toUpper(), QByteArray(c.frame));
            // A blank follows each byte in the command box, the last one included, hence the extra
            // character at the end.
            EXPECT_EQ(w.txtCommand->text(), QString::fromLatin1(c.frame) + QLatin1Char(' '));
            EXPECT_EQ(w.CmdText, w.txtCommand->text());
            // The expected reply holds device, function, byte count and two CRC bytes, which makes
            // 5, plus 2 per register. The count is at index 5 of the frame: 2 registers give 9, 1
            // register gives 7. The high count byte at index 4 is 0 in these frames and can be
            // left out.
            EXPECT_EQ(w.ReplyLen, 5 + 2 * frame[5]);
            EXPECT_EQ(h.comm->rThreshold, w.ReplyLen);
            EXPECT_EQ(w.ReplyKind, 1);
            // HiByte holds the CRC byte sent first and LoByte the one sent last; for the standard
            // frame that is C4 and 0B. The cast is needed because char may be signed, and C4 would
            // then compare as a negative number.
            EXPECT_EQ(w.HiByte, std::uint8_t(frame[6]));
            EXPECT_EQ(w.LoByte, std::uint8_t(frame[7]));
            EXPECT_EQ(w.FrontLamp(), w.ImgYellow);
            // An accepted query empties the receive box; a rejected one keeps the old text, as the
            // other branch checks.
            EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
        } else {
            ASSERT_EQ(h.boxes->shown.size(), 1u);
            // In rows with two bad boxes this is what proves the order of the checks.
            EXPECT_EQ(h.boxes->shown[0].text, Tr(c.message));
            // Both ways of asking for the program's own title count as right: leaving it empty or
            // naming it.
            EXPECT_TRUE(h.boxes->shown[0].title.isEmpty() || h.boxes->shown[0].title == ProgramTitle());
            EXPECT_EQ(h.boxes->shown[0].icon, MessageIcon::None);
            // The checks of the boxes come before any serial step, so refused input leaves no
            // trace on the port.
            EXPECT_TRUE(h.comm->calls.isEmpty()) << h.comm->calls.join(", ").toStdString();
            // CmdText is emptied even though the query is refused, while the visible command box
            // keeps the last command.
            EXPECT_TRUE(w.CmdText.isEmpty());
            EXPECT_EQ(w.txtCommand->text(), QStringLiteral("previous"));
            EXPECT_EQ(w.txtState->toPlainText(), QStringLiteral(" 01 02"));
            EXPECT_EQ(w.FrontLamp(), lampBefore);
            // Still the values of a window that has sent nothing, so a refused query arms no
            // reply.
            EXPECT_EQ(w.ReplyKind, 0);
            EXPECT_EQ(w.ReplyLen, 0);
            EXPECT_TRUE(w.PortReady);
        }
    }
}

// The order matters. Old bytes are dropped first so that they cannot count towards the new reply,
// the threshold goes to 0 before it takes the new length, and the frame leaves last, when the
// receiving side is ready for its answer.
TEST(QueryOnce, SerialStepsInOrder) {
    WindowHarness h;
    h.StartedUp();
    h.comm->buffer = Bytes("01 03 04 09");  // late bytes of an earlier reply

    h.window->comDoOnce_Click();

    // RThreshold ends at 9, the reply length for two registers: 5 + 2 * 2.
    const QStringList expected = {
        "InBufferCount=0", "InputLen=0", "InputMode=1", "RThreshold=0", "RThreshold=9",
        QStringLiteral("Output=") + kStandard,
    };
    EXPECT_EQ(h.comm->calls, expected);
    EXPECT_TRUE(h.comm->buffer.isEmpty());
    // Eight bytes with two digits and a blank each.
    EXPECT_EQ(h.window->txtCommand->text().size(), 24);
}

// The lamp is read during the send, because a look at it after the click could not tell whether it
// changed before or after the frame went out.
TEST(QueryOnce, YellowLampBeforeTheFrameGoesOut) {
    WindowHarness h;
    h.StartedUp();
    // If nothing is sent the pointer stays null, and the comparison at the end fails.
    QLabel* lampWhileSending = nullptr;
    h.comm->whileSending = [&](const QByteArray&) { lampWhileSending = h.window->FrontLamp(); };

    h.window->comDoOnce_Click();

    EXPECT_EQ(lampWhileSending, h.window->ImgYellow);
}

// Fixes the order on a closed port: the receive box is emptied, the message is shown, and after it
// is closed the lamp turns red and the ready flag falls. The first query supplies old values that
// the failed one must keep.
TEST(QueryOnce, PortClosedShowsMessageThenRedLampThenNotReady) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.comDoOnce_Click();  // a first query: yellow lamp, command shown, ReplyLen 9
    ASSERT_EQ(w.FrontLamp(), w.ImgYellow);
    const QString previousCommand = w.txtCommand->text();
    h.comm->portOpen = false;
    // Drops what the first query recorded, so that the empty lists at the end speak for the second
    // click alone.
    h.comm->ClearCalls();
    h.comm->sent.clear();
    w.txtState->setPlainText(QStringLiteral(" 01"));
    // One register would arm a reply of 7 bytes. The 9 found at the end shows that the failed
    // query stops before it arms anything.
    w.txtDataLength->setText(QStringLiteral("1"));

    bool checkedWhileOpen = false;
    h.boxes->whileOpen = [&](const ShownBox&) {
        checkedWhileOpen = true;
        EXPECT_NE(w.FrontLamp(), w.imgNotConnected);  // red only after the box is closed
        EXPECT_TRUE(w.PortReady);
        EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
    };

    w.comDoOnce_Click();

    // Without this the order checks inside the callback could be skipped unnoticed.
    EXPECT_TRUE(checkedWhileOpen);
    ASSERT_EQ(h.boxes->Texts(), QStringList{Tr(kPortMsg)});
    EXPECT_TRUE(h.boxes->shown[0].title.isEmpty() || h.boxes->shown[0].title == ProgramTitle());
    EXPECT_EQ(w.FrontLamp(), w.imgNotConnected);
    EXPECT_FALSE(w.PortReady);
    EXPECT_TRUE(h.comm->calls.isEmpty()) << h.comm->calls.join(", ").toStdString();
    EXPECT_TRUE(h.comm->sent.isEmpty());
    // As with refused input, CmdText is emptied while the command box keeps the earlier command.
    EXPECT_TRUE(w.CmdText.isEmpty());
    EXPECT_EQ(w.txtCommand->text(), previousCommand);
    // what the earlier query armed stays
    EXPECT_EQ(w.ReplyLen, 9);
    EXPECT_EQ(w.ReplyKind, 1);
    EXPECT_EQ(h.comm->rThreshold, 9);
}

// A refused send raises no message and undoes nothing: the command text, the reply length and the
// threshold end as after a good send. The empty list of sent frames is the one visible difference.
TEST(QueryOnce, FailedSendStillShowsTheCommand) {
    WindowHarness h;
    h.StartedUp();
    // Makes the fake serial control refuse the step of this name.
    h.comm->refuse.insert(QStringLiteral("Output"));
    h.window->txtCommand->setText(QStringLiteral("previous"));

    h.window->comDoOnce_Click();

    EXPECT_TRUE(h.comm->sent.isEmpty());
    EXPECT_TRUE(h.boxes->shown.empty());
    EXPECT_EQ(h.window->txtCommand->text(), QString::fromLatin1(kStandard) + QLatin1Char(' '));
    EXPECT_EQ(h.window->ReplyLen, 9);
    EXPECT_EQ(h.window->ReplyKind, 1);
    EXPECT_EQ(h.comm->rThreshold, 9);
}

// A setting the control refuses must not stop the query. Each of the four steps before the send is
// refused in turn, and the same frame still goes out without a message.
TEST(QueryOnce, RefusedSerialStepsAreSkipped) {
    // The names are those the call list shows before the equals sign. "Output" is left out because
    // refusing it changes the outcome and has a test of its own.
    const char* const steps[] = {"InBufferCount", "InputLen", "InputMode", "RThreshold"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        WindowHarness h;
        h.StartedUp();
        h.comm->refuse.insert(QString::fromLatin1(step));

        h.window->comDoOnce_Click();

        ASSERT_EQ(h.comm->sent.size(), 1);
        EXPECT_EQ(h.comm->sent[0], Bytes(kStandard));
        EXPECT_EQ(h.window->txtCommand->text(), QString::fromLatin1(kStandard) + QLatin1Char(' '));
        EXPECT_EQ(h.window->ReplyKind, 1);
        EXPECT_TRUE(h.boxes->shown.empty());
    }
}

// The poll counter belongs to cyclic polling. A single query sent between two ticks must not shift
// it.
TEST(QueryOnce, DoesNotTouchThePollCounterOrPortReadyWhenOpen) {
    WindowHarness h;
    h.StartedUp();
    h.window->lblCounter->setText(QStringLiteral("17"));

    h.window->comDoOnce_Click();

    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("17"));
    EXPECT_TRUE(h.window->PortReady);
}

// The ready flag holds back timer ticks but not this button. A successful send does not raise the
// flag either, so cyclic polling stays silent until something else sets it.
TEST(QueryOnce, SendsWhateverPortReadySays) {
    WindowHarness h;
    h.StartedUp();
    h.window->PortReady = false;  // "单次" tests the port itself

    h.window->comDoOnce_Click();

    EXPECT_EQ(h.comm->sent.size(), 1);
    EXPECT_FALSE(h.window->PortReady);
}

}  // namespace
}  // namespace qh::test
