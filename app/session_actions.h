#pragma once
// The entries of the window's context menu (and, on Windows, of its system
// menu): the trend, the log to file and its folder. They are the window's own
// actions too, so their shortcuts work wherever the focus is in it.

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace qh {

class SessionActions : public QObject {
    Q_OBJECT
public:
    explicit SessionActions(QWidget* window);

    QAction* Trend() const { return trend_; }
    QAction* Log() const { return log_; }
    QAction* OpenFolder() const { return openFolder_; }
    QList<QAction*> All() const { return {trend_, log_, openFolder_}; }

    // The log entry says what choosing it does: start or stop.
    void SetLogging(bool logging);

    // The entries at the end of `menu`, which a screen reader then names.
    void AddTo(QMenu* menu) const;

private:
    QAction* trend_;
    QAction* log_;
    QAction* openFolder_;
};

}  // namespace qh
