// Whatever the user types into the boxes the handlers read: empty, blanks,
// huge (1 MB), CJK and full-width characters, signs, exponents, and values at
// and beyond every limit. Each gives the check's message or the accepted
// value, never a crash. One table per handler.

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "app/cycle_timer.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

const std::string kMegabyteOfNines(1 << 20, '9');
const std::string kMegabyteOfLetters(1 << 20, 'x');
// A text box keeps at most 32767 characters of a longer text, so a long
// number that must stay whole is kept below that.
std::string LongZerosThen(const char* tail) { return std::string(30000, '0') + tail; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Texts that are not numeric text, wherever they are typed.
const std::vector<std::string> kNotNumeric = {
    "", "   ", "\t", "abc", "一", "１", "２５", "一二三", "1 2", "--1", "+-1", "1e", "e1", ".", "-", "+",
    "1..2", "1e2.5", "inf", "nan", "0x10", "1,5", "１e2", kMegabyteOfLetters,
};

// --- "单次" ---

enum Box { Station, Function, Length, Start };
struct QueryInput {
    Box box;
    std::string text;
    int byte;             // the field's byte in the frame when accepted
    const char* message;  // the message when rejected
};

const char* const kStationMsg = "你输入的设备地址格式有误!";
const char* const kFunctionMsg = "你输入的功能码格式有误!";
const char* const kLengthMsg = "你输入的数据长度格式有误!";
const char* const kStartMsg = "你输入的起始地址格式有误!";
const char* const kLengthRangeMsg = "你输入的数据长度格式有误,正确的值应该为1-2!";

std::vector<QueryInput> QueryInputs() {
    std::vector<QueryInput> cases = {
        {Station, "0", 0, nullptr}, {Station, "255", 255, nullptr}, {Station, "255.99", 255, nullptr},
        {Station, " 7 ", 7, nullptr}, {Station, "+1", 1, nullptr}, {Station, "-0", 0, nullptr},
        {Station, "1e2", 100, nullptr}, {Station, "2.559E2", 255, nullptr}, {Station, "25590e-2", 255, nullptr},
        {Station, LongZerosThen("1"), 1, nullptr}, {Station, "0." + std::string(1 << 20, '9'), 0, nullptr},
        {Station, "256", -1, kStationMsg}, {Station, "-0.5", -1, kStationMsg}, {Station, "-1", -1, kStationMsg},
        {Station, "1e400", -1, kStationMsg}, {Station, "-1e400", -1, kStationMsg},
        {Station, kMegabyteOfNines, -1, kStationMsg},

        {Function, "2.5", 2, nullptr}, {Function, "3.5", 4, nullptr}, {Function, "255.49", 255, nullptr},
        {Function, "-0.4", 0, nullptr}, {Function, "+0.5", 0, nullptr}, {Function, "1.5e0", 2, nullptr},
        {Function, "255.5", -1, kFunctionMsg}, {Function, "-0.6", -1, kFunctionMsg},
        {Function, "1e3", -1, kFunctionMsg}, {Function, kMegabyteOfNines, -1, kFunctionMsg},

        {Length, "1", 1, nullptr}, {Length, "2.999", 2, nullptr}, {Length, "1e0", 1, nullptr},
        {Length, "+2", 2, nullptr}, {Length, LongZerosThen("2"), 2, nullptr},
        {Length, "0", -1, kLengthRangeMsg}, {Length, "0.99", -1, kLengthRangeMsg}, {Length, "3", -1, kLengthRangeMsg},
        {Length, "-1", -1, kLengthRangeMsg}, {Length, "1e400", -1, kLengthRangeMsg},
        {Length, kMegabyteOfNines, -1, kLengthRangeMsg},

        {Start, "0", 0, nullptr}, {Start, "255", 255, nullptr}, {Start, "1.9", 1, nullptr},
        {Start, "256", -1, kStartMsg}, {Start, "-1", -1, kStartMsg}, {Start, kMegabyteOfNines, -1, kStartMsg},
    };
    const char* const formatMessages[] = {kStationMsg, kFunctionMsg, kLengthMsg, kStartMsg};
    for (Box box : {Station, Function, Length, Start}) {
        for (const std::string& text : kNotNumeric) cases.push_back({box, text, -1, formatMessages[box]});
    }
    return cases;
}

TEST(BadInput, MeasurementQueryBoxes) {
    const int frameOffset[] = {0, 1, 5, 3};
    for (const QueryInput& c : QueryInputs()) {
        SCOPED_TRACE(testing::Message() << "box " << c.box << ", text " << c.text.substr(0, 40)
                                        << (c.text.size() > 40 ? "..." : ""));
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        QLineEdit* boxes[] = {w.txtStationID, w.txtFunID, w.txtDataLength, w.txtStartID};
        const char* defaults[] = {"1", "3", "2", "0"};
        for (int i = 0; i < 4; ++i) boxes[i]->setText(defaults[i]);
        boxes[c.box]->setText(Q(c.text));

        w.comDoOnce_Click();
        if (c.message) {
            EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(c.message)});
            EXPECT_TRUE(h.comm->sent.isEmpty());
            EXPECT_TRUE(w.CmdText.isEmpty());
        } else {
            EXPECT_TRUE(h.boxes->shown.empty());
            ASSERT_EQ(h.comm->sent.size(), 1);
            EXPECT_EQ(uchar(h.comm->sent[0][frameOffset[c.box]]), c.byte);
            EXPECT_EQ(w.CmdText.size(), 24);
        }
    }
}

// --- "循环" ---

struct IntervalInput {
    std::string text;
    int interval;  // 0: rejected
};

TEST(BadInput, CycleInterval) {
    std::vector<IntervalInput> cases = {
        {"50", 50}, {"60000", 60000}, {"50.5", 50}, {"51.5", 52}, {"60000.7", 60001}, {" 100 ", 100},
        {"+50", 50}, {"5e1", 50}, {"6E4", 60000}, {"0.5e2", 50}, {LongZerosThen("50"), 50},
        {"49.9", 0}, {"60001", 0}, {"-50", 0}, {"0", 0}, {"1e400", 0}, {"-1e400", 0}, {kMegabyteOfNines, 0},
    };
    for (const std::string& text : kNotNumeric) cases.push_back({text, 0});
    for (const IntervalInput& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        WindowHarness h;
        frmMain& w = *h.window;
        // Asked once the harness has installed the window's catalogues.
        const QString message = Tr("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
        w.lblCounter->setText("77");
        w.txtTimerSet->setText(Q(c.text));
        w.cmdOneM_Click();
        EXPECT_EQ(w.lblCounter->text(), "1");
        EXPECT_EQ(w.ErrCount, 1);
        if (c.interval == 0) {
            EXPECT_EQ(h.boxes->Texts(), QStringList{message});
            EXPECT_FALSE(w.Timer2->IsTicking());
        } else {
            EXPECT_TRUE(h.boxes->shown.empty());
            EXPECT_TRUE(w.Timer2->IsTicking());
            EXPECT_EQ(w.Timer2->Interval(), c.interval);
        }
        w.cmdStopOnce_Click();
    }
}

// --- "执行" (change address) ---

struct AddressInput {
    std::string current;
    std::string target;
    int currentByte;      // byte 0 when accepted
    int targetByte;       // byte 5 when accepted
    const char* message;  // when rejected
};

TEST(BadInput, AddressChangeBoxes) {
    const char* const currentFormat = "你输入的原设备地址格式有误!";
    const char* const targetFormat = "你输入的目标设备地址格式有误!";
    const char* const targetRange = "请指定正确的设备地址，正确值范围为0-249!";
    const char* const currentRange = "你输入的原设备地址超出范围，正确值范围为0-255!";
    std::vector<AddressInput> cases = {
        {"1", "2", 1, 2, nullptr}, {"0", "0", 0, 0, nullptr}, {"255", "249", 255, 249, nullptr},
        {"255.9", "249.9", 255, 249, nullptr}, {" +1 ", "2e1", 1, 20, nullptr}, {"-0", "-0.0", 0, 0, nullptr},
        {LongZerosThen("9"), LongZerosThen("8"), 9, 8, nullptr},
        {"1", "250", -1, -1, targetRange}, {"1", "-1", -1, -1, targetRange}, {"1", "-0.5", -1, -1, targetRange},
        {"1", "1e400", -1, -1, targetRange}, {"1", kMegabyteOfNines, -1, -1, targetRange},
        {"256", "2", -1, -1, currentRange}, {"-1", "2", -1, -1, currentRange},
        {kMegabyteOfNines, "2", -1, -1, currentRange},
        // the target's range is checked before the current address's
        {"256", "250", -1, -1, targetRange},
    };
    for (const std::string& text : kNotNumeric) {
        cases.push_back({text, "2", -1, -1, currentFormat});
        cases.push_back({"1", text, -1, -1, targetFormat});
        cases.push_back({text, text, -1, -1, currentFormat});
    }
    for (const AddressInput& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current.substr(0, 30) << " -> " << c.target.substr(0, 30));
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.txtSetID[0]->setText(Q(c.current));
        w.txtSetID[1]->setText(Q(c.target));
        w.cmdChangeID_Click();
        if (c.message) {
            EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(c.message)});
            EXPECT_TRUE(h.comm->sent.isEmpty());
            EXPECT_EQ(w.ReplyKind, 0);
        } else {
            EXPECT_TRUE(h.boxes->shown.empty());
            ASSERT_EQ(h.comm->sent.size(), 1);
            EXPECT_EQ(uchar(h.comm->sent[0][0]), c.currentByte);
            EXPECT_EQ(uchar(h.comm->sent[0][5]), c.targetByte);
            EXPECT_EQ(w.ReplyKind, 5);
        }
    }
}

// --- the reply handler's start address and correction boxes ---

struct ReplyInput {
    std::string start;
    std::string tAdj;
    std::string hAdj;
    const char* value0;  // read-outs afterwards; "?" : unchanged
    const char* value1;
};

TEST(BadInput, ReplyCorrectionAndStartBoxes) {
    std::vector<ReplyInput> cases = {
        {"0", "0", "0", "25.30", "45.00"},
        {"0", "+1", "-1", "26.30", "44.00"},
        {"0", "1e1", "-4.5E1", "35.30", "0.00"},
        {"0", " -0.5 ", "2", "24.80", "47.00"},
        {"0", "0.001", "0.004", "25.30", "45.00"},
        {"0", "-25.3", "0", "0.00", "45.00"},
        {"0", "1e400", "0", nullptr, "45.00"},  // nullptr: any text, no crash
        {"0", kMegabyteOfNines, "0", nullptr, "45.00"},
        {"0", "0", LongZerosThen("1"), "25.30", "46.00"},
        {"1.9", "0", "0", "25.30", "45.00"},
        {"1e9", "0", "0", "25.30", "45.00"},
        {kMegabyteOfNines, "0", "0", "25.30", "45.00"},
        {"-1", "0", "0", "?", "?"},
        {"-0.5", "0", "0", "?", "?"},
        {"-1e400", "0", "0", "?", "?"},
    };
    for (const std::string& text : kNotNumeric) {
        cases.push_back({"0", text, "0", "?", "45.00"});
        cases.push_back({"0", "0", text, "25.30", "?"});
        cases.push_back({text, "0", "0", "25.30", "45.00"});  // not numeric: first slot 0
    }
    for (const ReplyInput& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start.substr(0, 30) << ", T " << c.tAdj.substr(0, 30)
                                        << ", H " << c.hAdj.substr(0, 30));
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.ReplyKind = 1;
        w.ReplyLen = 9;
        w.txtStartID->setText(Q(c.start));
        w.txtTAdj->setText(Q(c.tAdj));
        w.txtHAdj->setText(Q(c.hAdj));
        for (QLineEdit* box : w.txtValue) box->setText("?");

        h.comm->Receive(QByteArray::fromHex("010304 09E2 1194 5466"));
        if (c.value0) {
            EXPECT_EQ(w.txtValue[0]->text(), c.value0);
        }
        if (c.value1) {
            EXPECT_EQ(w.txtValue[1]->text(), c.value1);
        }
        EXPECT_TRUE(h.boxes->shown.empty());
        EXPECT_EQ(w.ErrCount, 1);
        EXPECT_EQ(w.FrontLamp(), w.imgConnected);
    }
}

// --- the tick's repair of the register count ---

struct TickInput {
    std::string length;
    const char* after;    // the box afterwards; nullptr: unchanged
    int replyLen;         // of the query sent; 0: none sent
    const char* message;  // when the count is rejected
};

TEST(BadInput, TickRegisterCount) {
    std::vector<TickInput> cases = {
        {"2", nullptr, 9, nullptr},
        {"1", nullptr, 7, nullptr},
        {"2.9", nullptr, 9, nullptr},
        {"1e0", nullptr, 7, nullptr},
        {LongZerosThen("2"), nullptr, 9, nullptr},
        {"3", nullptr, 0, kLengthRangeMsg},
        {"0", nullptr, 0, kLengthRangeMsg},
        {"-1", nullptr, 0, kLengthRangeMsg},
        {kMegabyteOfNines, nullptr, 0, kLengthRangeMsg},
    };
    for (const std::string& text : kNotNumeric) cases.push_back({text, "1", 7, nullptr});

    for (const TickInput& c : cases) {
        SCOPED_TRACE(c.length.substr(0, 40));
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        w.txtDataLength->setText(Q(c.length));
        const QString before = w.txtDataLength->text();  // a huge text is cut to the box's length
        w.Timer2_Timer();
        EXPECT_EQ(w.txtDataLength->text(), c.after ? QString::fromUtf8(c.after) : before);
        EXPECT_EQ(w.lblCounter->text(), "1");
        if (c.message) {
            EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(c.message)});
            EXPECT_TRUE(h.comm->sent.isEmpty());
        } else {
            EXPECT_TRUE(h.boxes->shown.empty());
            EXPECT_EQ(h.comm->sent.size(), 1);
            EXPECT_EQ(w.ReplyLen, c.replyLen);
        }
    }
}

}  // namespace
}  // namespace qh::test
