#include "cli/transaction.h"

#include <QEventLoop>
#include <QSerialPort>
#include <algorithm>
#include <span>

namespace qh::cli {

namespace {

constexpr int kBitsPerByte = 10;

std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

bool Retryable(ReplyOutcome outcome) {
    // An exception is the device's own answer: asking again gives the same.
    return outcome != ReplyOutcome::Answered && outcome != ReplyOutcome::Exception;
}

}  // namespace

int DefaultTimeoutMs(qsizetype requestBytes, qsizetype replyBytes, qint32 baud) {
    const qint64 bits = static_cast<qint64>(requestBytes + replyBytes) * kBitsPerByte;
    const qint64 wireMs = (bits * 1000 + baud - 1) / std::max<qint32>(baud, 1);
    return static_cast<int>(std::min<qint64>(wireMs + kTurnaroundMs, 3'600'000));
}

Transaction::Transaction(QSerialPort* port, QObject* parent) : QObject(parent), port_(port) {
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, &Transaction::OnWaitOver);
    connect(port_, &QSerialPort::readyRead, this, &Transaction::OnReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &Transaction::OnPortError);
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

void Transaction::SendAttempt() {
    ++result_.attempts;
    // Whatever is left of an earlier reply must not be taken for this one.
    port_->clear(QSerialPort::Input);
    port_->readAll();
    received_.clear();

    clock_.start();
    if (port_->write(exchange_.request) != exchange_.request.size()) {
        result_.portError = port_->errorString();
        return Finish();
    }
    port_->flush();
    int waitMs = exchange_.timeoutMs;
    if (exchange_.deadline)
        waitMs = static_cast<int>(std::min<qint64>(waitMs, exchange_.deadline->remainingTime()));
    wait_.start(std::max(waitMs, 0));
}

void Transaction::OnReadyRead() {
    const QByteArray arrived = port_->readAll();
    if (!busy_) return;  // stray bytes between exchanges
    received_ += arrived;
    lastByteNs_ = clock_.nsecsElapsed();
    if (CompleteReplyLength(exchange_.expected, AsBytes(received_)) != 0) {
        wait_.stop();
        EndAttempt();
    } else if (wait_.remainingTime() < GapMs()) {
        // A reply that has begun is read to its end, however slow the line.
        wait_.start(GapMs());
    }
}

// Silence allowed after each byte of a reply that has begun: the wire time of
// what is missing plus the turnaround allowance.
int Transaction::GapMs() const {
    const qsizetype missing = std::max<qsizetype>(static_cast<qsizetype>(exchange_.expected.length) - received_.size(), 0);
    return DefaultTimeoutMs(0, missing, port_->baudRate());
}

void Transaction::OnWaitOver() {
    if (busy_) EndAttempt();
}

void Transaction::OnPortError() {
    const QSerialPort::SerialPortError error = port_->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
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
    if (Retryable(check.outcome) && result_.attempts <= exchange_.retries && timeLeft)
        return SendAttempt();
    Finish();
}

void Transaction::Finish() {
    busy_ = false;
    emit finished(result_);
}

}  // namespace qh::cli
