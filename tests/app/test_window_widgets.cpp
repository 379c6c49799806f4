// The window's building blocks: the drop-down list, the cycle timer and
// the message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QImage>
#include <QTimer>

#include "app/cycle_timer.h"
#include "app/list_box.h"
#include "app/message_boxes.h"
#include "test_startup_support.h"

namespace qh::test {
namespace {

// Renders the widget without showing it. The fixed size, that of the combo boxes in the window,
// lets two lists with different entries be compared pixel by pixel.
QImage Drawn(QWidget& widget) {
    widget.resize(73, 20);
    return widget.grab().toImage();
}

// The list with nothing selected must look exactly like one where COM4 is a real, selected entry.
// The blank list is the counter-check: it shows that the text is drawn at all, so the equality
// cannot come from two empty pictures.
TEST(ListBox, ShowsItsEmptyTextLikeAnEntryWhileNothingIsSelected) {
    EnsureApp();
    ListBox list({"COM1", "COM2"}, "COM4");
    ListBox holdingIt({"COM4"}, "x");
    holdingIt.SelectIndex(0);
    ListBox blank({"COM1", "COM2"}, QString());
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.ListCount(), 2);  // the empty text is no entry
    EXPECT_EQ(Drawn(list), Drawn(holdingIt));
    EXPECT_NE(Drawn(list), Drawn(blank));
    list.SelectIndex(1);
    EXPECT_NE(Drawn(list), Drawn(holdingIt));
}

// The handler reads ListIndex() itself, so the recorded values show that the selection changes
// before Click is raised. Selecting the current entry again and clearing the selection with -1
// raise it too, unlike a signal for changes only.
TEST(ListBox, SelectIndexRaisesClickInsideWithTheNewSelection) {
    EnsureApp();
    ListBox list({"a", "b", "c"}, "none");
    QList<int> seen;
    QObject::connect(&list, &ListBox::Click, [&] { seen << list.ListIndex(); });
    list.SelectIndex(2);
    EXPECT_EQ(seen, QList<int>{2});  // already handled when SelectIndex returns
    list.SelectIndex(2);             // the same entry again
    list.SelectIndex(-1);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(seen, (QList<int>{2, 2, -1}));
}

TEST(ListBox, APickWithTheKeyboardRaisesClick) {
    EnsureApp();
    ListBox list({"a", "b", "c"}, "none");
    list.SelectIndex(0);
    int clicks = 0;
    // Connected after the first SelectIndex, which raises Click as well and would be counted.
    QObject::connect(&list, &ListBox::Click, [&] { ++clicks; });
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(clicks, 1);
}

// The inherited setCurrentIndex moves the selection silently, so code that needs the handler to
// run has to call SelectIndex.
TEST(ListBox, ChangingTheSelectionWithoutSelectIndexRaisesNothing) {
    EnsureApp();
    ListBox list({"a", "b"}, "none");
    int clicks = 0;
    QObject::connect(&list, &ListBox::Click, [&] { ++clicks; });
    list.setCurrentIndex(1);
    EXPECT_EQ(clicks, 0);
}

// Runs the event loop for a while and counts the ticks.
int TicksWithin(CycleTimer& timer, int milliseconds) {
    int ticks = 0;
    QObject::connect(&timer, &CycleTimer::Timer, [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ticks;
}

// A plain QTimer with interval zero fires whenever the event loop is idle. Here zero means no
// ticks, even while the timer is enabled.
TEST(CycleTimer, IntervalZeroNeverTicksEvenEnabled) {
    EnsureApp();
    CycleTimer timer;
    timer.SetEnabled(true);
    timer.SetInterval(0);
    EXPECT_FALSE(timer.IsTicking());
    EXPECT_EQ(TicksWithin(timer, 100), 0);
}

// Walks one timer through its states: an interval without enabling, then both, then the interval
// taken away. Ticking needs both conditions.
TEST(CycleTimer, TicksOnlyWhenEnabledWithAnInterval) {
    EnsureApp();
    CycleTimer timer;
    timer.SetInterval(5);
    EXPECT_FALSE(timer.IsTicking());
    EXPECT_EQ(TicksWithin(timer, 50), 0);

    timer.SetEnabled(true);
    EXPECT_TRUE(timer.IsTicking());
    // Only asks for more than zero ticks, as the number reached in 200 ms depends on the machine's
    // load.
    EXPECT_GT(TicksWithin(timer, 200), 0);

    timer.SetInterval(0);
    EXPECT_FALSE(timer.IsTicking());
    // Setting the interval to zero stops the ticks but leaves the enabled flag alone, so a later
    // positive interval resumes them.
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(TicksWithin(timer, 50), 0);

    timer.SetInterval(-5);
    EXPECT_FALSE(timer.IsTicking());
}

// What is passed to Show, then what the box must display; a null title becomes the program's
// title.
struct BoxCase {
    QString title;
    MessageIcon icon;
    QString shownTitle;
    QMessageBox::Icon shownIcon;
};

TEST(QtMessageBoxes, ModalWithOkTitleAndIcon) {
    EnsureApp();
    const BoxCase cases[] = {
        {QString(), MessageIcon::None, ProgramTitle(), QMessageBox::NoIcon},
        {QStringLiteral("系统信息"), MessageIcon::Exclamation, QStringLiteral("系统信息"), QMessageBox::Warning},
        {QStringLiteral("系统提示"), MessageIcon::None, QStringLiteral("系统提示"), QMessageBox::NoIcon},
    };
    EXPECT_FALSE(ProgramTitle().isEmpty());
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.shownTitle.toStdString());
        QString title, text;
        // Starts with an icon that no case expects, so a value that was never read cannot pass for
        // a match.
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        // Reads the open box and presses OK, from inside its own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            modal = box->isModal();
            box->button(QMessageBox::Ok)->click();
        });
        QtMessageBoxes boxes;
        // Show returns only once the box is closed. The single shot has to be queued before this
        // call so that it runs in the box's own event loop.
        boxes.Show(nullptr, QStringLiteral("请选择端口"), c.title, c.icon);
        EXPECT_EQ(title, c.shownTitle);
        EXPECT_EQ(text, QStringLiteral("请选择端口"));
        EXPECT_EQ(icon, c.shownIcon);
        EXPECT_EQ(buttons, QMessageBox::Ok);
        EXPECT_TRUE(modal);
    }
}

}  // namespace
}  // namespace qh::test
