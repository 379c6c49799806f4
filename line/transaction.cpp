#include "line/transaction.h"

#include <QEventLoop>
#include <algorithm>
#include <span>
#include <thread>

namespace qh {

namespace {

std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

Transaction::Transaction(LinePort* port, QObject* parent) : QObject(parent), port_(port) {
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, &Transaction::OnWaitOver);
    connect(port_, &LinePort::readyRead, this, &Transaction::OnReadyRead);
    connect(port_, &LinePort::failed, this, &Transaction::OnPortError);
}

bool Transaction::Start(const Exchange& exchange) {
    if (busy_) return false;
    busy_ = true;
    exchange_ = exchange;
    result_ = ExchangeResult{};
    SendAttempt();
    return true;
}

ExchangeResult Transaction::Run(const Exchange& exchange) {
    ExchangeResult outcome;
    QEventLoop loop;
    const auto connection = connect(this, &Transaction::finished, &loop, [&](const ExchangeResult& result) {
        outcome = result;
        loop.quit();
    });
    // A send that fails ends the exchange before the loop would start.
    if (Start(exchange) && busy_) loop.exec();
    disconnect(connection);
    return outcome;
}

// Empties what was received, then sends; the failure, or nothing.
QString Transaction::DiscardAndWrite(const QByteArray& bytes) {
    port_->ClearInput();
    clock_.start();
    return port_->Send(bytes);
}

void Transaction::SendAttempt() {
    ++result_.attempts;
    // Whatever is left of an earlier reply must not be taken for this one.
    received_.clear();
    linePace_ = true;
    const QString failure = DiscardAndWrite(exchange_.request);
    if (!failure.isEmpty()) {
        result_.portError = QStringLiteral("cannot send the request: %1").arg(failure);
        return Finish();
    }
    int waitMs = exchange_.timeoutMs;
    if (exchange_.deadline)
        waitMs = static_cast<int>(std::min<qint64>(waitMs, exchange_.deadline->remainingTime()));
    wait_.start(std::max(waitMs, 0));
}

void Transaction::OnReadyRead() {
    const QByteArray arrived = port_->readAll();
    if (!busy_ || arrived.isEmpty()) return;  // stray bytes between exchanges, or none
    received_ += arrived;
    lastByteNs_ = clock_.nsecsElapsed();
    if (CompleteReplyLength(exchange_.expected, AsBytes(received_)) != 0) {
        wait_.stop();
        return EndAttempt();
    }
    WaitForTheRest();
}

// A reply at the line's pace (paced by the wire, not the sender) costs one
// wake-up for its rest instead of one a chunk: the process sleeps through
// the rest's wire time where no arriving byte wakes it, then takes what came.
// Whatever is still missing then is read as it comes, and the silence inside
// the reply is checked as always.
void Transaction::WaitForTheRest() {
    if (!linePace_ || received_.isEmpty()) return;
    linePace_ = false;  // once an attempt
    // Only a local serial terminal is paced by the wire; the rest comes within
    // a few milliseconds at the usual rates.
    if (port_->TerminalHandle() < 0) return;
    std::this_thread::sleep_for(WireTime(MissingReplyBytes(exchange_.expected, AsBytes(received_)), port_->BaudRate()));
    // Called from the port's readyRead, which the port does not emit again
    // while it runs: what this reads is taken here.
    const int attempt = result_.attempts;
    port_->waitForReadyRead(0);
    OnReadyRead();
    // Still short: from now on the silence since its last byte decides.
    if (busy_ && result_.attempts == attempt) {
        const qint64 silenceMs = (clock_.nsecsElapsed() - lastByteNs_) / 1'000'000;
        wait_.start(static_cast<int>(std::max<qint64>(GapMs() - silenceMs, 0)));
    }
}

// Silence allowed after each byte of a reply that has begun: the wire time of
// what is missing plus the turnaround allowance.
int Transaction::GapMs() const {
    return ReplyGapMs(exchange_.expected, static_cast<std::size_t>(received_.size()), port_->BaudRate());
}

void Transaction::OnWaitOver() {
    if (!busy_) return;
    // On a busy machine the reply's bytes may already wait in the driver
    // while their notice is queued behind this timer: take them first.
    const int attempt = result_.attempts;
    linePace_ = false;
    port_->waitForReadyRead(0);
    if (!busy_ || result_.attempts != attempt) return;
    // A reply that has begun is read to its end, however slow the line: the
    // wait goes on while the silence since its last byte is short enough.
    if (!received_.isEmpty()) {
        const qint64 silenceMs = (clock_.nsecsElapsed() - lastByteNs_) / 1'000'000;
        if (silenceMs < GapMs()) return wait_.start(static_cast<int>(GapMs() - silenceMs));
    }
    EndAttempt();
}

void Transaction::OnPortError() {
    if (!busy_) return;
    result_.portError = port_->errorString();
    wait_.stop();
    Finish();
}

void Transaction::EndAttempt() {
    const auto bytes = AsBytes(received_);
    const ReplyCheck check = ValidateReply(exchange_.expected, bytes);
    const std::size_t whole = CompleteReplyLength(exchange_.expected, bytes);
    result_.outcome = check.outcome;
    result_.exceptionCode = check.exceptionCode;
    result_.reply = whole != 0 ? received_.left(static_cast<qsizetype>(whole)) : received_;
    result_.roundTripMs = received_.isEmpty() ? std::nullopt : std::optional<double>(lastByteNs_ / 1e6);

    const bool timeLeft = !exchange_.deadline || !exchange_.deadline->hasExpired();
    if (WorthAnotherAttempt(check.outcome) && result_.attempts <= exchange_.retries && timeLeft)
        return SendAttempt();
    Finish();
}

void Transaction::Finish() {
    busy_ = false;
    emit finished(result_);
}

}  // namespace qh
