#pragma once
// A millisecond timer with an interval and an enabled flag that, unlike a
// QTimer, does not tick at all while its interval is 0.

#include <QObject>
#include <QTimer>

namespace qh {

class CycleTimer : public QObject {
    Q_OBJECT
public:
    explicit CycleTimer(QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    // Whether ticks are actually being produced (enabled and interval > 0).
    bool IsTicking() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void Apply();
    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};

}  // namespace qh
