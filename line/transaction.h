#pragma once
// One request and its reply on an open serial line, with a timeout and
// retries. One exchange is in flight at a time. Usable asynchronously (Start,
// then the finished signal) or blocking (Run).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "oneshot/exchange_rules.h"
#include "protocol/reply_validation.h"
#include "serial/line_port.h"


namespace qh {

struct Exchange {
    QByteArray request;             // a sealed frame, sent as it is
    ReplyExpectation expected;      // what makes a reply whole, and sound
    int timeoutMs = 1000;           // per attempt, from the send to a whole reply
    int retries = 0;                // further attempts after one that failed
    // When set, no attempt starts after it and waiting ends there, except for
    // a reply that has begun, which is always read to its end.
    std::optional<QDeadlineTimer> deadline;
};

struct ExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::uint8_t exceptionCode = 0;
    QByteArray reply;                   // the bytes of the last attempt; past a whole reply cut off
    std::optional<double> roundTripMs;  // send to the reply's last byte, when bytes came
    int attempts = 0;
    QString portError;                  // the line failed (device gone, write refused)
};

class Transaction : public QObject {
    Q_OBJECT
public:
    // The port must be open; it is not owned.
    explicit Transaction(LinePort* port, QObject* parent = nullptr);

    bool Busy() const { return busy_; }
    // False (and nothing sent) while another exchange is in flight.
    bool Start(const Exchange& exchange);
    // Start, then wait in a local event loop for the result.
    ExchangeResult Run(const Exchange& exchange);

signals:
    void finished(const qh::ExchangeResult& result);

private:
    QString DiscardAndWrite(const QByteArray& bytes);
    void SendAttempt();
    void OnReadyRead();
    void WaitForTheRest();
    void OnWaitOver();
    void OnPortError();
    void EndAttempt();
    void Finish();
    int GapMs() const;

    LinePort* port_;
    QTimer wait_;
    QElapsedTimer clock_;
    Exchange exchange_;
    ExchangeResult result_;
    QByteArray received_;
    qint64 lastByteNs_ = 0;
    bool busy_ = false;
    bool linePace_ = true;  // the reply that has begun keeps the line's pace
};

}  // namespace qh
