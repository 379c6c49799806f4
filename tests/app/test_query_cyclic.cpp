// "循环", "停止" and the tick of Timer2: counters, timer states, the poll
// counter's wrap, silent ticks and ticks held back behind an open box.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>

#include "app/cycle_timer.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

// Shown when the interval box is rejected. Both a non-numeric text such as "abc" and an
// out-of-range number such as "49.9" lead to this one message, so the interval test needs a single
// expected text for its rejected rows.
const char* const kIntervalMsg = "你输入的定时时长格式有误，应该为数字，值范围为50-60000!";
const char* const kStationMsg = "你输入的设备地址格式有误!";
const char* const kPortMsg = "打开串口出错，请确定串口是否已被占用";

// One text typed into the interval box and the timer interval it must give. Zero can mark
// rejection because the smallest accepted interval is 50.
struct IntervalCase {
    const char* text;
    int interval;  // 0: rejected
};

// The expected values follow from two different readings of one number. The limits hold for the
// whole part, while the interval itself is rounded with halves going to even. So "60000.7" passes
// as 60000 and gives 60001, although "60001" typed directly is refused; "49.9" fails as 49
// although it would round to 50; "50.5" gives 50 and "51.5" gives 52. Exponent notation counts as
// a number.
const IntervalCase kIntervals[] = {
    {"50", 50},       {"60000", 60000}, {"1000", 1000},   {"60000.7", 60001}, {"50.5", 50},
    {"51.5", 52},     {"49.9", 0},      {"60001", 0},     {"0", 0},           {"-100", 0},
    {"", 0},          {"abc", 0},       {"1e3", 1000},
};

TEST(CyclicStart, IntervalTable) {
    for (const IntervalCase& c : kIntervals) {
        SCOPED_TRACE(c.text);
        // A fresh window per row keeps a timer started by an accepted row from running on into the
        // next, where a rejected row is compared with the state before the click.
        WindowHarness h;
        h.StartedUp();
        frmMain& w = *h.window;
        // Starting values other than 1, so that the reset to 1 shows. The field and its label get
        // separate checks because the code under test has to write both.
        w.lblCounter->setText(QStringLiteral("77"));
        w.ErrCount = 99;
        w.lblErrCounter->setText(QStringLiteral("99"));
        w.txtTimerSet->setText(QString::fromUtf8(c.text));
        // Taken before the click, since a rejected interval has to leave the timer as it was,
        // whatever the start-up state is.
        const bool enabledBefore = w.Timer2->Enabled();
        const int intervalBefore = w.Timer2->Interval();

        w.cmdOneM_Click();

        // counters reset whether the interval is accepted or not
        EXPECT_EQ(w.lblCounter->text(), QStringLiteral("1"));
        EXPECT_EQ(w.ErrCount, 1);
        EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("1"));
        // starting sends nothing and does not look at the port
        EXPECT_TRUE(h.comm->calls.isEmpty());
        if (c.interval) {
            EXPECT_TRUE(h.boxes->shown.empty());
            EXPECT_TRUE(w.Timer2->Enabled());
            EXPECT_EQ(w.Timer2->Interval(), c.interval);
            EXPECT_TRUE(w.Timer2->IsTicking());
        } else {
            // Comparing the whole list also proves that there was one box and no second one.
            EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(kIntervalMsg)});
            EXPECT_EQ(w.Timer2->Enabled(), enabledBefore);
            EXPECT_EQ(w.Timer2->Interval(), intervalBefore);
        }
    }
}

// A rejected restart has two separate effects: the counters go back to 1, while the timer keeps
// ticking at the interval it already had. A change that stops the timer first and checks the text
// afterwards would fail here.
TEST(CyclicStart, RejectedWhileRunningKeepsTheOldInterval) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtTimerSet->setText(QStringLiteral("200"));
    w.cmdOneM_Click();
    // Moves the counters away from 1, because the first start already put them there and a missing
    // second reset would otherwise go unnoticed.
    w.lblCounter->setText(QStringLiteral("40"));
    w.ErrCount = 7;

    w.txtTimerSet->setText(QStringLiteral("49"));
    w.cmdOneM_Click();

    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("1"));
    EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("1"));
    EXPECT_EQ(w.ErrCount, 1);
    EXPECT_TRUE(w.Timer2->IsTicking());
    EXPECT_EQ(w.Timer2->Interval(), 200);
    // The start with 200 shows no box, so the single one belongs to the refused 49.
    EXPECT_EQ(h.boxes->shown.size(), 1u);
}

// No stop is needed between two starts: the second click replaces the interval of the running
// timer, and it goes on ticking.
TEST(CyclicStart, AcceptedWhileRunningTakesTheNewInterval) {
    WindowHarness h;
    h.StartedUp();
    h.window->txtTimerSet->setText(QStringLiteral("200"));
    h.window->cmdOneM_Click();
    h.window->txtTimerSet->setText(QStringLiteral("300"));
    h.window->cmdOneM_Click();
    EXPECT_EQ(h.window->Timer2->Interval(), 300);
    EXPECT_TRUE(h.window->Timer2->IsTicking());
}

TEST(CyclicStop, StopsTheTimerAndNothingElse) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtTimerSet->setText(QStringLiteral("100"));
    w.cmdOneM_Click();
    // The tick handler is called directly, so the test need not wait for real time. The start set
    // the counter to 1 and this tick makes it 2, the value that must outlast the stop.
    w.Timer2_Timer();
    w.ErrCount = 5;
    w.lblErrCounter->setText(QStringLiteral("5"));
    // The lamp and the call list are taken after the tick, which has itself sent a frame. What
    // differs later can then come from the stop alone.
    QLabel* lamp = w.FrontLamp();
    h.comm->ClearCalls();

    w.cmdStopOnce_Click();
    w.cmdStopOnce_Click();  // stopping a stopped timer changes nothing

    EXPECT_FALSE(w.Timer2->Enabled());
    EXPECT_FALSE(w.Timer2->IsTicking());
    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("2"));
    EXPECT_EQ(w.lblErrCounter->text(), QStringLiteral("5"));
    EXPECT_EQ(w.ErrCount, 5);
    EXPECT_EQ(w.FrontLamp(), lamp);
    EXPECT_TRUE(h.comm->calls.isEmpty());
}

// The start puts the counter at 1 before anything is sent, and a tick adds one as it polls. The
// label therefore runs one ahead of the number of polls: 2 after the first frame.
TEST(CyclicTick, FirstTickAfterStartCountsAndQueries) {
    WindowHarness h;
    h.StartedUp();
    h.window->cmdOneM_Click();
    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("1"));

    h.window->Timer2_Timer();

    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("2"));
    ASSERT_EQ(h.comm->sent.size(), 1);
    // Device 01, function 03, start address 00 00, register count 00 02, then the MODBUS CRC with
    // its low byte first.
    EXPECT_EQ(h.comm->sent[0], QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
    EXPECT_EQ(h.window->FrontLamp(), h.window->ImgYellow);
}

// The counter text before one tick, whether the port counts as ready, and the text after it. The
// readiness flag also gives the expected number of frames, one or none.
struct WrapCase {
    const char* before;
    bool portReady;
    const char* after;
};

// A tick does two things in a fixed order: a counter above 65535 goes back to 0, then a ready port
// adds 1. So 65536 becomes 1 when ready but 0 when not, and 70000 also becomes 1. The value 65535
// is not yet above the limit, so it goes on to 65536, or stays put when the port is not ready.
const WrapCase kWraps[] = {
    {"0", true, "1"},         {"1", true, "2"},         {"65534", true, "65535"},
    {"65535", true, "65536"}, {"65536", true, "1"},     {"65536", false, "0"},
    {"65535", false, "65535"}, {"70000", true, "1"},    {"12", false, "12"},
};

TEST(CyclicTick, PollCounterWrap) {
    for (const WrapCase& c : kWraps) {
        SCOPED_TRACE(std::string(c.before) + (c.portReady ? " ready" : " not ready"));
        WindowHarness h;
        h.StartedUp();
        // Set after the start-up, which leaves the flag true.
        h.window->PortReady = c.portReady;
        h.window->lblCounter->setText(QString::fromLatin1(c.before));

        h.window->Timer2_Timer();

        EXPECT_EQ(h.window->lblCounter->text(), QString::fromLatin1(c.after));
        // The wrap does not depend on polling: in the row "65536" not ready, the counter falls to
        // 0 though no frame goes out.
        EXPECT_EQ(h.comm->sent.size(), c.portReady ? 1 : 0);
    }
}

// The wrap is tested at the beginning of a tick and not after the increment, so 65536 stays
// visible until the next tick. Both ticks poll; the wrap costs no query.
TEST(CyclicTick, CounterShows65536ForOneIntervalThenOne) {
    WindowHarness h;
    h.StartedUp();
    h.window->lblCounter->setText(QStringLiteral("65535"));
    h.window->Timer2_Timer();
    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("65536"));
    h.window->Timer2_Timer();
    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("1"));
    EXPECT_EQ(h.comm->sent.size(), 2);
}

// A tick replaces a non-numeric register count with "1" before the query reads the box, so cyclic
// polling goes on without a message. The same "abc" under "单次" is refused with a box.
TEST(CyclicTick, RepairsNonNumericRegisterCount) {
    WindowHarness h;
    h.StartedUp();
    h.window->txtDataLength->setText(QStringLiteral("abc"));

    h.window->Timer2_Timer();

    EXPECT_EQ(h.window->txtDataLength->text(), QStringLiteral("1"));
    EXPECT_TRUE(h.boxes->shown.empty());
    ASSERT_EQ(h.comm->sent.size(), 1);
    EXPECT_EQ(h.comm->sent[0], QByteArray::fromHex("01 03 00 00 00 01 84 0A"));
    // The repaired count reaches the reply length too: 5 fixed bytes plus 2 for the one register.
    EXPECT_EQ(h.window->ReplyLen, 7);
}

// The repair looks at whether the text is a number, not at its range. A 5 stays in the box and
// goes on to the query's own check, which reports it and sends nothing.
TEST(CyclicTick, NumericCountOutOfRangeStillGetsItsMessage) {
    WindowHarness h;
    h.StartedUp();
    h.window->txtDataLength->setText(QStringLiteral("5"));
    h.window->Timer2_Timer();
    EXPECT_EQ(h.window->txtDataLength->text(), QStringLiteral("5"));
    EXPECT_EQ(h.boxes->Texts(), QStringList{Tr("你输入的数据长度格式有误,正确的值应该为1-2!")});
    EXPECT_TRUE(h.comm->sent.isEmpty());
}

// The repair of the register count comes before the test of the port flag, so the empty box turns
// into "1" even in a tick that polls nothing. Counting and the checks of the boxes come after that
// test, which is why the bad device address raises no message.
TEST(CyclicTick, NotReadyTickIsSilent) {
    WindowHarness h;
    h.StartedUp();
    h.window->PortReady = false;
    h.window->lblCounter->setText(QStringLiteral("1"));
    h.window->txtDataLength->setText(QStringLiteral(""));
    h.window->txtStationID->setText(QStringLiteral("bad"));  // would fail its check if it ran

    h.window->Timer2_Timer();

    EXPECT_EQ(h.window->txtDataLength->text(), QStringLiteral("1"));
    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("1"));
    EXPECT_TRUE(h.boxes->shown.empty());
    EXPECT_TRUE(h.comm->calls.isEmpty());
}

// The first tick that finds the port closed shows the message and clears the ready flag. Later
// ticks stop at that flag, so a closed port gives one box and not one per interval.
TEST(CyclicTick, PortFoundClosedEndsPollingButNotTicking) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtTimerSet->setText(QStringLiteral("100"));
    w.cmdOneM_Click();
    h.comm->portOpen = false;

    w.Timer2_Timer();
    EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(kPortMsg)});
    EXPECT_FALSE(w.PortReady);
    // The poll is counted before the port is tested, so this failed attempt still takes the
    // counter from 1 to 2.
    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("2"));

    w.Timer2_Timer();
    w.Timer2_Timer();
    EXPECT_EQ(h.boxes->shown.size(), 1u);
    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("2"));
    EXPECT_TRUE(w.Timer2->IsTicking());

    // a port opened again: the next tick polls without a new "循环"
    h.comm->portOpen = true;
    // The test sets the flag by hand, because opening the port in the fake does not raise it and a
    // tick with the flag down leaves before it looks at the port.
    w.PortReady = true;
    w.Timer2_Timer();
    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("3"));
    EXPECT_EQ(h.comm->sent.size(), 1);
}

// The start does not ask for the port, so it shows no box and sets the counter to 1 as usual. The
// ticks that follow leave it at 1 until the flag is raised.
TEST(CyclicTick, StartWhileNotReadyPollsNothingUntilReady) {
    WindowHarness h;
    h.StartedUp();
    h.window->PortReady = false;
    h.window->cmdOneM_Click();
    h.window->Timer2_Timer();
    EXPECT_EQ(h.window->lblCounter->text(), QStringLiteral("1"));
    EXPECT_TRUE(h.comm->sent.isEmpty());
    EXPECT_TRUE(h.boxes->shown.empty());
}

// An open message box keeps handling events, so timer ticks can arrive inside the tick that opened
// it. Those inner ticks must return at once; otherwise the bad device address would pile up one
// box on another.
TEST(CyclicTick, HeldBackWhileAMessageBoxIsOpen) {
    WindowHarness h;
    h.StartedUp();
    frmMain& w = *h.window;
    w.txtStationID->setText(QStringLiteral("x"));
    w.txtDataLength->setText(QStringLiteral("abc"));
    w.lblCounter->setText(QStringLiteral("5"));
    int ticksWhileOpen = 0;
    // Runs while the box is showing and calls the handler as the timer would. The outer tick has
    // already taken the counter from 5 to 6, so 6 is the value the inner ticks must leave alone.
    h.boxes->whileOpen = [&](const ShownBox&) {
        EXPECT_TRUE(w.MessageOpen());
        for (int i = 0; i < 3; ++i) {
            w.Timer2_Timer();
            ++ticksWhileOpen;
        }
        // nothing counted, repaired or shown by the held-back ticks
        EXPECT_EQ(w.lblCounter->text(), QStringLiteral("6"));
    };

    w.Timer2_Timer();

    // Proves that the callback ran. Without this check the expectations inside it could be skipped
    // unnoticed.
    EXPECT_EQ(ticksWhileOpen, 3);
    EXPECT_EQ(h.boxes->Texts(), QStringList{Tr(kStationMsg)});
    EXPECT_FALSE(w.MessageOpen());
    EXPECT_TRUE(h.comm->sent.isEmpty());

    // once the box is closed the next tick polls again and shows the message again
    h.boxes->whileOpen = nullptr;
    w.Timer2_Timer();
    EXPECT_EQ(h.boxes->shown.size(), 2u);
    EXPECT_EQ(w.lblCounter->text(), QStringLiteral("7"));
}

// The other tests call the tick handler themselves; this one shows that the timer is really
// connected to it and fires through the event loop.
TEST(CyclicTick, TheRunningTimerPollsThroughTheEventLoop) {
    WindowHarness h;
    h.StartedUp();
    h.window->txtTimerSet->setText(QStringLiteral("50"));
    h.window->cmdOneM_Click();

    // An upper limit for a slow machine. Three ticks at 50 ms need about 150 ms, and a timer that
    // does not fire ends the loop here instead of hanging the test.
    const QDeadlineTimer deadline(10000);
    while (h.comm->sent.size() < 3 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    h.window->cmdStopOnce_Click();

    // At least three and not exactly three, since one round of event handling may deliver more
    // than one tick.
    ASSERT_GE(h.comm->sent.size(), 3);
    // The start contributes 1 and each frame another 1, so three frames give 4. Counting from the
    // frames really sent keeps the check independent of timing.
    EXPECT_EQ(h.window->lblCounter->text().toInt(), 1 + int(h.comm->sent.size()));
}

}  // namespace
}  // namespace qh::test
