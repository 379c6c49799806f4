#pragma once
// What the window keeps of its session beside its controls: every exchange
// as a poll record (WindowExchanges), the trend's readings from the first
// one on, the log to file, and the menu entries that reach them. The window
// tells it each frame it sends and each reply it takes.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/session_log.h"
#include "app/window_exchanges.h"
#include "chart/trend_store.h"

class QWidget;

namespace qh {

class SessionActions;
class TrendWindow;

class WindowSession : public QObject {
    Q_OBJECT
public:
    // tell: shows a message box over the window.
    WindowSession(QWidget* window, std::function<void(const QString&)> tell);
    ~WindowSession() override;

    // Where the desktop is asked: a test answers instead.
    std::function<QString(QWidget* parent, const QString& suggested)> choosePath;
    std::function<bool(const QUrl& folder)> openUrl;
    // Where a first log is offered and "open log folder" leads before one.
    QString logFolder = SessionLog::DefaultFolder();

    // tAdj, hAdj: the window's correction texts as it decodes the reply.
    // Told before the frame goes out (a reply may come within the send), and
    // when the control refused it.
    void FrameSent(const QByteArray& frame);
    void SendRefused();
    void ReplyTaken(const QByteArray& bytes, const QString& tAdj, const QString& hAdj);

    SessionActions* Actions() const { return actions_; }
    const TrendStore& Trend() const { return trend_; }
    const SessionLog& Log() const { return log_; }
    // Null until the trend was first opened.
    TrendWindow* TrendView() const { return trendView_; }

    void ShowTrend();
    // Asks for the file (the default one filled in) and starts; stops when logging.
    void ToggleLog();
    bool StartLog(const QString& path);
    void StopLog();
    void OpenLogFolder();

signals:
    void Recorded(const PollRecord& record);

private:
    void Take(const PollRecord& record);
    void ShowLogging();

    QWidget* window_;
    std::function<void(const QString&)> tell_;
    SessionActions* actions_;
    WindowExchanges exchanges_;
    TrendStore trend_;
    SessionLog log_;
    TrendWindow* trendView_ = nullptr;
    QString title_;  // the window's own title, while logging
};

}  // namespace qh
