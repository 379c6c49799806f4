// The session's menu: where it opens (the window's background, the read-outs,
// the context-menu key), its entries in the window's language with their
// shortcuts and screen-reader names, and that it leaves the window's
// controls where they were.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/session_actions.h"
#include "app/window_session.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

// One menu entry: its source text, the English text and its shortcut.
struct Entry {
    const char* source;
    const char* english;
    const char* keys;  // portable text of the shortcut
};

// In menu order, which the checks rely on: the entries are compared by position, and the logging
// test takes the log entry by its index 1.
const Entry kEntries[] = {
    {"趋势图…", "Trend…", "Ctrl+T"},
    {"记录到文件…", "Log to file…", "Ctrl+L"},
    {"打开记录文件夹", "Open log folder", "Ctrl+Shift+L"},
};

QString Expected(const Entry& entry) {
    // The expected text follows the language the window runs in, so the same tests hold for both.
    return WindowLanguage() == Language::English ? QString::fromUtf8(entry.english) : QString::fromUtf8(entry.source);
}

// The menu a context-menu event on `target` opened, closed again after the checks.
QMenu* OpenedBy(QWidget* target, QContextMenuEvent::Reason reason) {
    const QPoint inside = target->rect().center();
    // Sent straight to the widget, with the position given both in its own and in screen
    // coordinates. The menu must open without blocking, since sendEvent has to return before the
    // popup can be looked up. The result is null when no menu came up.
    QContextMenuEvent event(reason, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Names the entries in a failure message; separators have no text worth printing.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions)
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

// Counts from the end, because a read-out puts its own entries first. The ASSERT lines leave this
// helper but not the test that called it, so the caller has to deal with a null menu itself.
void ExpectSessionEntriesAtEnd(QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), int(std::size(kEntries)));
    // With eight actions and three entries the session's part begins at index 5. The size check
    // above keeps this from going negative.
    const qsizetype first = actions.size() - qsizetype(std::size(kEntries));
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        const QAction* action = actions[first + qsizetype(i)];
        SCOPED_TRACE(kEntries[i].source);
        EXPECT_EQ(action->text(), Expected(kEntries[i]));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(kEntries[i].keys)));
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        EXPECT_TRUE(action->isEnabled());
    }
    // What a screen reader says: the menu's name and each entry's text.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name),
              QCoreApplication::translate("qh::SessionActions", "窗口菜单", "accessible name"));
    // The comparison above would also hold if both names were empty.
    EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());
    QStringList spoken;
    for (int i = 0; i < reader->childCount(); ++i) spoken << reader->child(i)->text(QAccessible::Name);
    // Looked up by text and not by position, since the menu of a read-out has other entries as
    // well.
    for (const Entry& entry : kEntries) EXPECT_TRUE(spoken.contains(Expected(entry))) << Expected(entry).toStdString();
}

// Every control's place, size and text, to show the menu changed none.
std::string ControlsOf(const QWidget& window) {
    QStringList controls;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isWindow()) continue;  // the menu itself
        QString text;
        if (auto* box = qobject_cast<const QLineEdit*>(child)) text = box->text();
        if (auto* button = qobject_cast<const QPushButton*>(child)) text = button->text();
        if (auto* frame = qobject_cast<const QGroupBox*>(child)) text = frame->title();
        const QRect place = child->geometry();
        // The control's own text is filled in last, so a percent sign with a digit in it is not
        // taken for a place marker by a later arg call.
        controls << QStringLiteral("%1 %2,%3 %4x%5 %6")
                        .arg(child->objectName())
                        .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())
                        .arg(text);
    }
    return controls.join(u'\n').toStdString();
}

// The target is a function and not a pointer, because each place is tested in a new window whose
// controls do not exist yet when the table is built. With readOutEntries set the menu must hold
// more than four actions, the three session entries and one more; without it, four at most.
struct Where {
    const char* name;
    std::function<QWidget*(frmMain&)> target;
    QContextMenuEvent::Reason reason;
    bool readOutEntries;  // the read-out's own copy entries come first
};

// Covers both ways to ask for the menu. The two rows for the key take a plain button and a
// read-out, because the read-out has to add its copy entries there too.
const Where kPlaces[] = {
    {"Background", [](frmMain& w) -> QWidget* { return &w; }, QContextMenuEvent::Mouse, false},
    {"ReadOutPanel", [](frmMain& w) -> QWidget* { return w.PictureShow; }, QContextMenuEvent::Mouse, false},
    {"FrameCaption", [](frmMain& w) -> QWidget* { return w.Frame11; }, QContextMenuEvent::Mouse, false},
    {"Temperature", [](frmMain& w) -> QWidget* { return w.txtValue[0]; }, QContextMenuEvent::Mouse, true},
    {"Humidity", [](frmMain& w) -> QWidget* { return w.txtValue[1]; }, QContextMenuEvent::Mouse, true},
    {"KeyOnButton", [](frmMain& w) -> QWidget* { return w.cmdOneM; }, QContextMenuEvent::Keyboard, false},
    {"KeyOnReadOut", [](frmMain& w) -> QWidget* { return w.txtValue[0]; }, QContextMenuEvent::Keyboard, true},
};

TEST(SessionMenu, OpensWithItsEntriesWhereverItIsAskedFor) {
    for (const Where& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WindowHarness h;
        h.window->show();
        QWidget* target = place.target(*h.window);
        // The focus is set before the controls are recorded, so that anything it changes is not
        // blamed on the menu.
        if (place.reason == QContextMenuEvent::Keyboard) target->setFocus();
        const std::string before = ControlsOf(*h.window);
        QMenu* menu = OpenedBy(target, place.reason);
        ExpectSessionEntriesAtEnd(menu);
        // The helper has already reported a missing menu; going on would use the null pointer.
        if (!menu) continue;
        // From the key, over the control with the focus.
        if (place.reason == QContextMenuEvent::Keyboard)
            EXPECT_TRUE(QRect(target->mapToGlobal(QPoint(0, 0)), target->size()).contains(menu->pos()));
        // A read-out keeps its copy entries above ours; elsewhere only ours.
        EXPECT_EQ(menu->actions().size() > qsizetype(std::size(kEntries)) + 1, place.readOutEntries)
            << Texts(menu->actions()).join(QStringLiteral(" | ")).toStdString();
        // Closed before the second look at the controls, and before the window goes away at the
        // end of the round.
        menu->close();
        EXPECT_EQ(ControlsOf(*h.window), before);
        EXPECT_TRUE(h.boxes->shown.empty());
    }
}

// A shortcut shown in a context menu works without the menu being open only if the window knows
// the action as well. Ctrl+L is pressed with different controls as the target, including a text
// box, which might otherwise keep the key to itself.
TEST(SessionMenu, ShortcutsWorkFromAnyControl) {
    WindowHarness h;
    h.window->show();
    // Qt matches window shortcuts for the active window, and a window shown in a test need not
    // become active by itself.
    QApplication::setActiveWindow(h.window.get());
    h.window->Session()->logFolder = h.dir.path();
    // The file dialog answered "cancel": the log stays off, but the keys reached it.
    int asked = 0;
    // Stands in for the file dialog; the empty path means that the user cancelled.
    h.window->Session()->choosePath = [&](QWidget*, const QString&) {
        ++asked;
        return QString();
    };
    QWidget* const focused[] = {h.window->txtStationID, h.window->comDoOnce, h.window->txtValue[0], h.window.get()};
    for (QWidget* control : focused) {
        SCOPED_TRACE(control->objectName().toStdString());
        const int before = asked;
        QTest::keyClick(control, Qt::Key_L, Qt::ControlModifier);
        // Exactly one question per key press: none would mean the control swallowed the key, two
        // that it was handled twice.
        EXPECT_EQ(asked, before + 1);
    }
    EXPECT_FALSE(h.window->Session()->Log().Active());
    EXPECT_TRUE(h.boxes->shown.empty());
}

// One action both starts and stops the log, and its text has to follow the state. It is triggered
// directly, so neither a menu nor a key press is involved.
TEST(SessionMenu, LogEntrySaysStopWhileLogging) {
    WindowHarness h;
    const QString path = h.dir.filePath(QStringLiteral("session.csv"));
    h.window->Session()->logFolder = h.dir.path();
    // Answers the file dialog with a path in the harness's own folder, so the log starts without a
    // user.
    h.window->Session()->choosePath = [&](QWidget*, const QString&) { return path; };
    QAction* log = h.window->Session()->Actions()->Log();
    log->trigger();
    ASSERT_TRUE(h.window->Session()->Log().Active());
    EXPECT_EQ(log->text(), QCoreApplication::translate("qh::SessionActions", "停止记录"));
    // The comparison above would also pass with the translation missing, because translate then
    // returns the source text on both sides. The fixed English text rules that out.
    if (WindowLanguage() == Language::English) EXPECT_EQ(log->text(), QStringLiteral("Stop logging"));
    log->trigger();
    EXPECT_FALSE(h.window->Session()->Log().Active());
    // Back to the text of the log entry, index 1 in the table.
    EXPECT_EQ(log->text(), Expected(kEntries[1]));
}

}  // namespace
}  // namespace qh::test
