#pragma once
// Windows: the window's entries also in its system menu (Alt+Space, the icon
// at the top left), where long-lived Windows tools put theirs.

#include <QList>

class QAction;
class QWidget;

namespace qh {

// Appends the actions after a separator; their texts follow the actions'.
void AddToSystemMenu(QWidget* window, const QList<QAction*>& actions);

// For WM_SYSCOMMAND: triggers the action the command is for; false for
// commands that are not ours.
bool TriggerSystemMenuCommand(const void* message, const QList<QAction*>& actions);

}  // namespace qh
