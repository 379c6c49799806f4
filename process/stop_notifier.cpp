#include "process/stop_notifier.h"

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace qh {

StopNotifier::StopNotifier(StopSignals& stops, QObject* parent) : QObject(parent), signals_(stops) {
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
    while (signals_.Take()) {}
    emit stopped();
}

}  // namespace qh
