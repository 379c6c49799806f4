#include "process/stop_notifier.h"

#include <csignal>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace qh {

StopNotifier::StopNotifier(StopSignals& stops, Hangup hangup, QObject* parent)
    : QObject(parent), signals_(stops), hangup_(hangup) {
    if (!signals_.Ok()) return;
#ifdef Q_OS_WIN
    auto* notifier = new QWinEventNotifier(signals_.Event(), this);
    connect(notifier, &QWinEventNotifier::activated, this, &StopNotifier::OnActivated);
#else
    auto* notifier = new QSocketNotifier(signals_.Fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopNotifier::OnActivated);
#endif
}

void StopNotifier::OnActivated() {
    bool stop = false;
    bool hangup = false;
    while (const std::optional<int> signal = signals_.Take()) {
#ifdef SIGHUP
        if (*signal == SIGHUP && hangup_ == Hangup::Reloads) {
            hangup = true;
            continue;
        }
#endif
        stop = true;
    }
    if (stop)
        emit stopped();
    else if (hangup)
        emit hungUp();
}

}  // namespace qh
