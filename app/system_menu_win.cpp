#include "app/system_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>
#include <string>
#include <windows.h>

namespace qh {

namespace {

// Commands of our own lie below the system's (0xF000 and up), their low four
// bits clear as WM_SYSCOMMAND wants.
constexpr UINT kFirstCommand = 0x1010;

UINT CommandOf(int index) { return kFirstCommand + UINT(index) * 0x10; }

std::wstring MenuText(const QAction* action) {
    QString text = action->text();
    if (!action->shortcut().isEmpty()) text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
    return text.toStdWString();
}

}  // namespace

void AddToSystemMenu(QWidget* window, const QList<QAction*>& actions) {
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    const HMENU menu = GetSystemMenu(handle, FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < actions.size(); ++i) {
        AppendMenuW(menu, MF_STRING, CommandOf(i), MenuText(actions[i]).c_str());
        // The log entry's text changes while logging.
        QObject::connect(actions[i], &QAction::changed, window, [handle, i, action = actions[i]] {
            const HMENU current = GetSystemMenu(handle, FALSE);
            if (current) ModifyMenuW(current, CommandOf(i), MF_BYCOMMAND | MF_STRING, CommandOf(i), MenuText(action).c_str());
        });
    }
}

bool TriggerSystemMenuCommand(const void* message, const QList<QAction*>& actions) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SYSCOMMAND) return false;
    const UINT command = UINT(msg->wParam & 0xFFF0);
    for (int i = 0; i < actions.size(); ++i) {
        if (command == CommandOf(i)) {
            actions[i]->trigger();
            return true;
        }
    }
    return false;
}

}  // namespace qh
