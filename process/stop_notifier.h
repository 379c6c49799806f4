#pragma once
// StopSignals in a Qt event loop: stopped() once per wake-up, after every
// signal that came has been taken.

#include <QObject>

#include "process/stop_signals.h"

namespace qh {

class StopNotifier : public QObject {
    Q_OBJECT
public:
    // `stops` must outlive the notifier; nothing fires when it is not Ok().
    explicit StopNotifier(StopSignals& stops, QObject* parent = nullptr);

signals:
    void stopped();

private:
    void OnActivated();

    StopSignals& signals_;
};

}  // namespace qh
