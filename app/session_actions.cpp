#include "app/session_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace qh {

namespace {

QAction* MakeAction(QWidget* window, const char* name, const QKeySequence& keys) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    action->setShortcutVisibleInContextMenu(true);
    window->addAction(action);
    return action;
}

}  // namespace

SessionActions::SessionActions(QWidget* window)
    : QObject(window),
      trend_(MakeAction(window, "actionTrend", QKeySequence(Qt::CTRL | Qt::Key_T))),
      log_(MakeAction(window, "actionLog", QKeySequence(Qt::CTRL | Qt::Key_L))),
      openFolder_(MakeAction(window, "actionOpenLogFolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L))) {
    trend_->setText(tr("趋势图…"));
    openFolder_->setText(tr("打开记录文件夹"));
    SetLogging(false);
}

void SessionActions::SetLogging(bool logging) { log_->setText(logging ? tr("停止记录") : tr("记录到文件…")); }

void SessionActions::AddTo(QMenu* menu) const {
    menu->setAccessibleName(tr("窗口菜单", "accessible name"));
    menu->addActions(All());
}

}  // namespace qh
