#include "app/cycle_timer.h"

namespace qh {

CycleTimer::CycleTimer(QObject* parent) : QObject(parent) {
    // Precise: a 50 ms cycle must give 20 ticks a second, not fewer.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CycleTimer::Timer);
}

void CycleTimer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;  // re-enabling keeps the running countdown
    enabled_ = enabled;
    Apply();
}

void CycleTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Apply();  // a new interval starts a new countdown
}

void CycleTimer::Apply() {
    // A QTimer with interval 0 fires on every pass of the event loop; ours stays quiet.
    if (enabled_ && interval_ > 0) {
        timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

}  // namespace qh
