#pragma once
// StopSignals in a Qt event loop: stopped() once per wake-up, after every
// signal that came has been taken. A hang-up stops too, unless the program
// reloads on it (a gateway): then it is hungUp(), and a stop that came with
// it wins.

#include <QObject>

#include "process/stop_signals.h"

namespace qh {

class StopNotifier : public QObject {
    Q_OBJECT
public:
    // `stops` must outlive the notifier; nothing fires when it is not Ok().
    enum class Hangup { Stops, Reloads };
    explicit StopNotifier(StopSignals& stops, Hangup hangup = Hangup::Stops, QObject* parent = nullptr);

signals:
    void stopped();
    void hungUp();  // SIGHUP, with Hangup::Reloads

private:
    void OnActivated();

    StopSignals& signals_;
    Hangup hangup_;
};

}  // namespace qh
