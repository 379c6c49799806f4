// The window's session entries as a Windows user reaches them: in the
// window's system menu (Alt+Space), chosen there by WM_SYSCOMMAND as Windows
// sends it. The trend opens and holds the simulator's readings, the log is
// written; both are left in QH_WINDOW_SHOTS (trend-LANG.png, session-log.csv)
// for the Linux reader beside this program (scripts/windows/session-log-check.sh).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <qcustomplot.h>
#include <windows.h>

#include "app/frmMain.h"
#include "app/session_actions.h"
#include "app/trend_window.h"
#include "app/window_session.h"
#include "serial/serial_comm_control.h"
#include "tests/support/recording_boxes.h"
#include "tests/windows/win_test_ports.h"

namespace qh {
namespace {

using wintest::PortNumber;
using wintest::RunUntil;
using wintest::SensorBaud;
using wintest::SensorPort;

// One row of the system menu; id is the value that WM_SYSCOMMAND carries when the row is chosen.
struct MenuEntry {
    UINT id;
    QString text;
};

// Reads the menu anew on each call, so a text changed since the last call is seen. FALSE asks for
// the window's own copy of the menu; TRUE would reset it to the default and drop added entries. A
// null menu gives an empty list.
std::vector<MenuEntry> SystemMenu(HWND window) {
    std::vector<MenuEntry> entries;
    const HMENU menu = GetSystemMenu(window, FALSE);
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        // Zeroed for each row, so a separator, which has no text, yields an empty string and not
        // the row before.
        wchar_t text[256] = {};
        GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
        entries.push_back({GetMenuItemID(menu, i), QString::fromWCharArray(text)});
    }
    return entries;
}

// The entry that reads as the action does (its text, a tab, its shortcut).
std::optional<UINT> EntryOf(HWND window, const QAction* action) {
    // The whole text must match, tab included, so an action without a shortcut is found only if
    // its row ends in the tab. The action's text is read at the call: an id is looked up by what
    // the action says now.
    const QString wanted = action->text() + u'\t' + action->shortcut().toString(QKeySequence::NativeText);
    for (const MenuEntry& entry : SystemMenu(window))
        if (entry.text == wanted) return entry.id;
    return std::nullopt;
}

QString MenuTexts(HWND window) {
    QStringList texts;
    for (const MenuEntry& entry : SystemMenu(window)) texts << entry.text;
    return texts.join(QStringLiteral(" | "));
}

// translate() hands back its source text when no catalogue has the entry, so an unchanged text
// means Chinese and a changed one English.
QString LanguageTag() { return QCoreApplication::translate("qh::SessionActions", "趋势图…") == QStringLiteral("趋势图…") ? "zh" : "en"; }

TEST(WindowSystemMenu, ItsEntriesOpenTheTrendAndWriteALogTheReaderReads) {
    QTemporaryDir dir;
    {
        // The inner scope closes the file, so its line is on disk before the window is built on
        // the same folder. COM1 at 19200 gives "1,19200".
        QFile set(dir.filePath(QStringLiteral("comm.set")));
        ASSERT_TRUE(set.open(QIODevice::WriteOnly));
        set.write(QStringLiteral("%1,%2\r\n").arg(PortNumber(SensorPort())).arg(SensorBaud()).toLatin1());
    }
    frmMain window(new SerialCommControl(dir.path(), nullptr), std::make_unique<test::RecordingMessageBoxes>(), dir.path());
    window.Form_Load();
    ASSERT_TRUE(window.PortReady);
    window.show();
    ASSERT_TRUE(RunUntil([&] { return window.isVisible(); }));
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    WindowSession& session = *window.Session();
    const SessionActions& actions = *session.Actions();

    const std::optional<UINT> trend = EntryOf(handle, actions.Trend());
    const std::optional<UINT> log = EntryOf(handle, actions.Log());
    const std::optional<UINT> folder = EntryOf(handle, actions.OpenFolder());
    ASSERT_TRUE(trend && log && folder) << MenuTexts(handle).toStdString();

    // SendMessageW returns after the window has handled the command, so the view can be checked at
    // once; only its showing is left to the event loop.
    SendMessageW(handle, WM_SYSCOMMAND, *trend, 0);
    ASSERT_NE(session.TrendView(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return session.TrendView()->isVisible(); }));

    const QString logPath = dir.filePath(QStringLiteral("session.csv"));
    // Answers the question for a path in code, as nobody is there to choose one while SendMessageW
    // waits.
    session.choosePath = [&](QWidget*, const QString&) { return logPath; };
    SendMessageW(handle, WM_SYSCOMMAND, *log, 0);
    ASSERT_TRUE(session.Log().Active());
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("session.csv"))) << window.windowTitle().toStdString();
    // The system menu's entry now says it stops the log.
    EXPECT_TRUE(EntryOf(handle, actions.Log())) << MenuTexts(handle).toStdString();

    constexpr int kReads = 3;
    for (int i = 0; i < kReads; ++i) {
        // Every reading is 21.50, so without clearing the box the second round would be satisfied
        // by the first round's text.
        window.txtValue[0]->clear();
        window.comDoOnce->click();
        ASSERT_TRUE(RunUntil([&] { return window.txtValue[0]->text() == QStringLiteral("21.50"); })) << i;
        // The trend must grow by one per click, to 1, 2 and then 3, before the next click is made.
        ASSERT_TRUE(RunUntil([&] { return session.Trend().size() == std::size_t(i + 1); })) << i;
    }
    // Looked up again because the entry's text changed with the log's state. The log is stopped
    // before its file is read below.
    SendMessageW(handle, WM_SYSCOMMAND, *EntryOf(handle, actions.Log()), 0);
    EXPECT_FALSE(session.Log().Active());

    QUrl opened;
    session.openUrl = [&](const QUrl& url) {
        opened = url;
        return true;
    };
    SendMessageW(handle, WM_SYSCOMMAND, *folder, 0);
    // Compared as QDir, so a different spelling of the same folder, such as a trailing slash,
    // doesn't matter.
    EXPECT_EQ(QDir(opened.toLocalFile()), QDir(dir.path()));

    // The trend holds every answered reading of device 1.
    TrendWindow& view = *session.TrendView();
    view.Redraw();
    const QCPGraph* temperature = view.Graph(1, kTemperature);
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->data()->size(), kReads);
    EXPECT_DOUBLE_EQ(temperature->data()->at(0)->value, 21.5);

    QFile written(logPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    int answered = 0;
    // Each line adds 1 if it holds both marks and 0 otherwise, so the empty piece after a last
    // newline doesn't count.
    for (const QByteArray& line : lines) answered += line.contains(",answered,") && line.contains("21.50");
    EXPECT_EQ(answered, kReads) << lines.join('\n').toStdString();

    const QString shots = qEnvironmentVariable("QH_WINDOW_SHOTS");
    // Without the folder the test ends here, with its checks of trend and log already made.
    if (shots.isEmpty()) return;
    ASSERT_TRUE(QDir().mkpath(shots));
    const Result<void, QString> saved = view.SavePicture(shots + QStringLiteral("/trend-%1.png").arg(LanguageTag()));
    EXPECT_TRUE(saved) << saved.error().toStdString();
    ASSERT_TRUE(view.grab().save(shots + QStringLiteral("/trend-window-%1.png").arg(LanguageTag())));
    // QFile::copy refuses to overwrite, so a log left by an earlier run has to go first.
    QFile::remove(shots + QStringLiteral("/session-log.csv"));
    ASSERT_TRUE(QFile::copy(logPath, shots + QStringLiteral("/session-log.csv")));
}

}  // namespace
}  // namespace qh
