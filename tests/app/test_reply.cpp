// The OnComm handler: event counting, receive text, read-outs and their
// colour, the green lamp, and the hand-over of address replies.

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <limits>

#include "serial/comm_control.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

// Registers are big-endian hundredths after the three leading bytes: 09 E2 is 2530 and reads
// 25.30, 11 94 is 4500 and reads 45.00. In the second reply FF FF marks a register without a valid
// reading; it shows as "0" and adds to the error count.
const char* const kNormal = "01 03 04 09 E2 11 94 54 66";
const char* const kSecondInvalid = "01 03 04 09 E2 FF FF 58 29";

QByteArray Bytes(const char* hex) { return QByteArray::fromHex(hex); }

// " 01 03 ..." as the receive box shows it.
QString ReceiveTextOf(const char* hex) {
    const QByteArray upper = QByteArray(hex).toUpper();
    // The receive box puts a blank before each byte, unlike the command box, which puts it after.
    // No bytes give an empty text and not a lone blank.
    return upper.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(upper);
}

// Black tells a read-out that was written from one left alone. The text cannot, since an invalid
// register writes the same "0" that stood there before.
bool IsBlack(const QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(0, 0, 0); }

void MakeRed(QLineEdit* box) {
    // Changes a copy of the box's own palette, so that its other colours stay as they are.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor(255, 0, 0));
    box->setPalette(palette);
}

// A window that has sent the query of the start-up boxes; read-outs "0" in red
// so that turning black shows.
struct AfterQuery : WindowHarness {
    AfterQuery() {
        StartedUp();
        window->comDoOnce_Click();
        MakeRed(window->txtValue[0]);
        MakeRed(window->txtValue[1]);
        window->ErrCount = 10;
        window->lblErrCounter->setText(QStringLiteral("10"));
        comm->ClearCalls();
    }
};

// The state armed before the reply, the boxes read while it is decoded, the bytes and the expected
// result. A value of "0" and a null value are different: the first was written and is black, the
// second was not touched and is still red.
struct ReplyCase {
    const char* name;
    std::int16_t replyKind;
    std::int16_t replyLen;
    const char* start;
    const char* tAdj;
    const char* hAdj;
    const char* bytes;
    const char* value0;  // nullptr: unchanged ("0") and still red
    const char* value1;
    int counted;  // ErrCount increase
};

// The event itself counts 1 and each invalid register 1 more, so two invalid registers give 3.
// Corrections are added to the reading, 25.30 - 0.5 = 24.80, but not to a negative one: FF 38 is
// -200 and stays -2.00 despite a correction of 1. A correction that is not a number gives "0"
// without counting as an error. With start address -1 nothing is shown, yet the invalid register
// still counts. Reply kinds other than 1 decode no readings, so their FF FF is not counted.
const ReplyCase kReplies[] = {
    {"normal reply", 1, 9, "0", "0", "0", kNormal, "25.30", "45.00", 1},
    {"second register invalid", 1, 9, "0", "0", "0", kSecondInvalid, "25.30", "0", 2},
    {"both invalid", 1, 9, "0", "0", "0", "01 03 04 FF FF FF FF 00 00", "0", "0", 3},
    {"corrections", 1, 9, "0", "-0.5", "2", kNormal, "24.80", "47.00", 1},
    {"negative reading takes no correction", 1, 9, "0", "1", "0", "01 03 04 FF 38 FF FF 4A 5A", "-2.00", "0", 2},
    {"temperature correction not numeric", 1, 9, "0", "abc", "0", kNormal, "0", "45.00", 1},
    {"one register", 1, 7, "0", "0", "0", "01 03 02 09 E2 3E 5D", "25.30", nullptr, 1},
    {"longer reply", 1, 9, "0", "0", "0", "01 03 04 09 E2 11 94 54 66 0A FF FF", "25.30", "45.00", 1},
    {"start address -1", 1, 9, "-1", "0", "0", kSecondInvalid, nullptr, nullptr, 2},
    {"start address 2 still slot 0", 1, 9, "2", "0", "0", kNormal, "25.30", "45.00", 1},
    {"byte 0A shown with two digits", 1, 9, "0", "0", "0", "0A", nullptr, nullptr, 1},
    {"no bytes", 1, 9, "0", "0", "0", "", nullptr, nullptr, 1},
    {"before any request", 0, 0, "0", "0", "0", kSecondInvalid, nullptr, nullptr, 1},
    {"unknown reply kind", 3, 9, "0", "0", "0", kNormal, nullptr, nullptr, 1},
    {"address reply leaves the read-outs", 5, 7, "0", "0", "0", kNormal, nullptr, nullptr, 1},
};

TEST(Reply, ReceiveEvents) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.name);
        AfterQuery h;
        frmMain& w = *h.window;
        // Replaces what the query armed, so one set-up serves rows with other reply kinds and
        // lengths.
        w.ReplyKind = c.replyKind;
        w.ReplyLen = c.replyLen;
        w.txtStartID->setText(QString::fromUtf8(c.start));
        w.txtTAdj->setText(QString::fromUtf8(c.tAdj));
        w.txtHAdj->setText(QString::fromUtf8(c.hAdj));
        w.txtSetID[0]->setText(QStringLiteral("1"));

        // A receive event with no bytes still reaches the handler, as the "no bytes" row shows
        // with its count of 1.
        h.comm->Receive(Bytes(c.bytes));

        EXPECT_EQ(w.txtState->toPlainText(), ReceiveTextOf(c.bytes));
        EXPECT_EQ(w.ErrCount, 10 + c.counted);
        EXPECT_EQ(w.lblErrCounter->text(), QString::number(10 + c.counted));
        EXPECT_EQ(w.txtValue[0]->text(), QString::fromLatin1(c.value0 ? c.value0 : "0"));
        EXPECT_EQ(IsBlack(w.txtValue[0]), c.value0 != nullptr);
        EXPECT_EQ(w.txtValue[1]->text(), QString::fromLatin1(c.value1 ? c.value1 : "0"));
        EXPECT_EQ(IsBlack(w.txtValue[1]), c.value1 != nullptr);
        EXPECT_EQ(w.FrontLamp(), w.imgConnected);
        EXPECT_TRUE(h.comm->buffer.isEmpty());
        // The bytes are read before the buffer is emptied; the other way round they would be lost.
        EXPECT_EQ(h.comm->calls, (QStringList{"Input", "InBufferCount=0"}));
        // the reply leaves what the request armed
        EXPECT_EQ(w.ReplyKind, c.replyKind);
        EXPECT_EQ(w.ReplyLen, c.replyLen);
        // Stays at 9 even in rows with length 7, because the row sets the window's field directly
        // and the handler does not set the threshold again.
        EXPECT_EQ(h.comm->rThreshold, 9);
        // An address reply is handed on and may change these boxes, so they are checked for the
        // other kinds only.
        if (c.replyKind != 5) {
            EXPECT_EQ(w.txtSetID[0]->text(), QStringLiteral("1"));
            EXPECT_EQ(w.txtStationID->text(), QStringLiteral("1"));
        }
        EXPECT_TRUE(h.boxes->shown.empty());
    }
}

// Nine bytes of three characters each, a blank and two digits.
TEST(Reply, NormalReplyShowsTwentySevenCharacters) {
    AfterQuery h;
    h.comm->Receive(Bytes(kNormal));
    EXPECT_EQ(h.window->txtState->toPlainText(), QStringLiteral(" 01 03 04 09 E2 11 94 54 66"));
    EXPECT_EQ(h.window->txtState->toPlainText().size(), 27);
}

// An event that does not announce received data raises the error count and does nothing else. It
// must not drain the buffer, since the bytes there may belong to a reply that is still arriving.
TEST(Reply, OtherEventsAreOnlyCounted) {
    const int codes[] = {CommEvents::Frame,    CommEvents::Overrun,    CommEvents::RxOver,
                         CommEvents::RxParity, CommEvents::DeviceLost, CommEvents::IoError, 1};
    for (int code : codes) {
        SCOPED_TRACE(code);
        AfterQuery h;
        frmMain& w = *h.window;
        w.txtState->setPlainText(QStringLiteral(" 01"));
        // Waiting bytes that would change the read-outs, the lamp and the call list if the handler
        // read them.
        h.comm->buffer = Bytes(kNormal);

        h.comm->Raise(code);

        EXPECT_EQ(w.ErrCount, 11);
        EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("11"));
        EXPECT_EQ(w.txtState->toPlainText(), QStringLiteral(" 01"));
        EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("0"));
        EXPECT_FALSE(IsBlack(w.txtValue[0]));
        EXPECT_EQ(w.FrontLamp(), w.ImgYellow);  // the pending query's lamp stays
        EXPECT_TRUE(h.comm->calls.isEmpty());
        EXPECT_EQ(h.comm->buffer, Bytes(kNormal));
    }
}

// Bytes are not collected across events. The first five hold the three leading bytes and one full
// register, so the temperature appears and the humidity stays untouched.
TEST(Reply, SplitOverSeveralEvents) {
    AfterQuery h;
    frmMain& w = *h.window;

    h.comm->Receive(Bytes("01 03 04 09 E2"));
    EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("25.30"));
    EXPECT_TRUE(IsBlack(w.txtValue[0]));
    EXPECT_EQ(w.txtValue[1]->text(), QStringLiteral("0"));
    EXPECT_FALSE(IsBlack(w.txtValue[1]));

    // the rest is decoded on its own, as a reply too short for any register
    h.comm->Receive(Bytes("11 94 54 66"));
    EXPECT_EQ(w.txtState->toPlainText(), QStringLiteral(" 11 94 54 66"));
    EXPECT_EQ(w.txtValue[1]->text(), QStringLiteral("0"));
    EXPECT_FALSE(IsBlack(w.txtValue[1]));
    // Two events and no invalid register: a missing register does not count as an error.
    EXPECT_EQ(w.ErrCount, 12);
    EXPECT_EQ(w.FrontLamp(), w.imgConnected);
}

// One byte per event is the extreme case of a split reply. The receive box keeps just the last
// byte, and the nine events raise the count by nine.
TEST(Reply, SingleBytesDecodeNothing) {
    AfterQuery h;
    const QByteArray reply = Bytes(kNormal);
    for (char byte : reply) h.comm->Receive(QByteArray(1, byte));
    EXPECT_EQ(h.window->txtState->toPlainText(), QStringLiteral(" 66"));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("0"));
    EXPECT_FALSE(IsBlack(h.window->txtValue[0]));
    EXPECT_EQ(h.window->ErrCount, 10 + 9);
}

// The correction boxes are read when the reply arrives, not when the query is sent: 25.30 + 1.5 =
// 26.80 and 45.00 - 45 = 0.00. The two decimals tell a computed zero from the plain "0" of an
// invalid register.
TEST(Reply, CorrectionChangedAfterTheQueryIsApplied) {
    AfterQuery h;
    h.window->txtTAdj->setText(QStringLiteral("1.5"));
    h.window->txtHAdj->setText(QStringLiteral("-45"));
    h.comm->Receive(Bytes(kNormal));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("26.80"));
    EXPECT_EQ(h.window->txtValue[1]->text(), QStringLiteral("0.00"));
}

// The start address, too, is read when the reply arrives. At -1 neither read-out is written,
// although the frame was sent with address 0.
TEST(Reply, StartAddressChangedAfterTheQueryIsApplied) {
    AfterQuery h;
    h.window->txtStartID->setText(QStringLiteral("-1"));
    h.comm->Receive(Bytes(kNormal));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(h.window->txtValue[1]->text(), QStringLiteral("0"));
}

// The armed reply kind is not used up by the first reply, so a second one needs no new query: 0A
// 00 is 2560 and 12 00 is 4608.
TEST(Reply, EveryLaterEventIsDecodedAgain) {
    AfterQuery h;
    h.comm->Receive(Bytes(kNormal));
    h.comm->Receive(Bytes("01 03 04 0A 00 12 00 00 00"));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("25.60"));
    EXPECT_EQ(h.window->txtValue[1]->text(), QStringLiteral("46.08"));
    EXPECT_EQ(h.window->ErrCount, 12);
}

// Stopping ends the ticks but leaves the reply armed, so the answer to the last poll is still
// shown.
TEST(Reply, ReplyAfterStopIsStillTaken) {
    AfterQuery h;
    h.window->cmdStopOnce_Click();
    h.comm->Receive(Bytes(kNormal));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("25.30"));
}

// A failed read is treated as a read of nothing: the old text goes, no value is decoded, and the
// lamp still turns green. The buffer is emptied all the same, and the fake lists the refused call
// too.
TEST(Reply, RefusedInputCarriesOnWithNoBytes) {
    AfterQuery h;
    h.window->txtState->setPlainText(QStringLiteral(" 01"));
    h.comm->refuse.insert(QStringLiteral("Input"));
    h.comm->Receive(Bytes(kNormal));
    EXPECT_TRUE(h.window->txtState->toPlainText().isEmpty());
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(h.window->FrontLamp(), h.window->imgConnected);
    EXPECT_EQ(h.comm->calls, (QStringList{"Input", "InBufferCount=0"}));
}

// The buffer is emptied after the bytes have been read, so a refusal there costs neither the
// values nor the lamp.
TEST(Reply, RefusedBufferEmptyingIsSkipped) {
    AfterQuery h;
    h.comm->refuse.insert(QStringLiteral("InBufferCount"));
    h.comm->Receive(Bytes(kNormal));
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("25.30"));
    EXPECT_EQ(h.window->FrontLamp(), h.window->imgConnected);
}

// The count stops at the largest 32-bit value, because signed overflow is undefined. Starting one
// below it, the event reaches the limit and the invalid register in the same reply would pass it.
TEST(Reply, ErrCountStopsAtItsLargestValue) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    AfterQuery h;
    frmMain& w = *h.window;
    w.ErrCount = kMax - 1;

    h.comm->Receive(Bytes(kSecondInvalid));  // one event and one invalid register
    EXPECT_EQ(w.ErrCount, kMax);
    EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("2147483647"));

    h.comm->Raise(CommEvents::Frame);
    h.comm->Receive(Bytes(kSecondInvalid));
    EXPECT_EQ(w.ErrCount, kMax);
    EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("2147483647"));
    // A full counter does not stop the decoding.
    EXPECT_EQ(w.txtValue[0]->text(), QStringLiteral("25.30"));
}

// The start sets the count to 1, then the event and its invalid register make it 3. Had the 10
// from the set-up survived, it would be 12.
TEST(Reply, CyclicStartResetsTheEventCountThatRepliesRaise) {
    AfterQuery h;
    h.window->cmdOneM_Click();
    h.comm->Receive(Bytes(kSecondInvalid));
    EXPECT_EQ(h.window->lblErrCounter->text(), QStringLiteral("3"));
}

}  // namespace
}  // namespace qh::test
