#pragma once
// One request and its reply on an open LinePort, carried out for the
// exchange engine with Qt's notifiers: the port's readyRead and failed
// signals and a timer. One exchange is in flight at a time. Usable
// asynchronously (Start, then the finished signal) or blocking (Run).

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <optional>

#include "engine/exchange.h"
#include "engine/line_pace.h"
#include "transport/line_port.h"

namespace qh {

// The milliseconds from now to `until`, rounded up, for a Qt timer (0 when past).
int MsUntil(SteadyTime until);

class Transaction : public QObject {
    Q_OBJECT
public:
    // The port must be open; it is not owned. `framing`: the port's line's.
    Transaction(LinePort* port, FramingKind framing, QObject* parent = nullptr);

    bool Busy() const { return engine_.has_value(); }
    // False (and nothing sent) while another exchange is in flight.
    bool Start(const ExchangeOrder& order);
    // Start, then wait in a local event loop for the result.
    ExchangeResult Run(const ExchangeOrder& order);
    // Run, its request no sooner than `pace` allows; `pace` then learns its end.
    ExchangeResult Run(const ExchangeOrder& order, LinePace& pace);

signals:
    void finished(const qh::ExchangeResult& result);

private:
    // Carries out the engine's steps until one waits or the exchange ends.
    void Follow(ExchangeStep step);
    // Moves what the port holds into arrived_.
    void Take();
    void OnReadyRead();
    void OnWaitOver();
    void OnPortError();

    LinePort* port_;
    Framing framing_;
    QTimer wait_;
    std::optional<ExchangeEngine> engine_;
    QByteArray arrived_;
    bool following_ = false;  // inside Follow: signals only gather bytes
};

}  // namespace qh
