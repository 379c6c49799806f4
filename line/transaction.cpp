#include "line/transaction.h"

#include <QEventLoop>
#include <chrono>
#include <span>
#include <thread>

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

int MsUntil(SteadyTime until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Transaction::Transaction(LinePort* port, FramingKind framing, QObject* parent)
    : QObject(parent), port_(port), framing_(framing) {
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, &Transaction::OnWaitOver);
    connect(port_, &LinePort::readyRead, this, &Transaction::OnReadyRead);
    connect(port_, &LinePort::failed, this, &Transaction::OnPortError);
}

bool Transaction::Start(const ExchangeOrder& order) {
    if (engine_) return false;
    // Only a local serial terminal is paced by the wire; other lines bring
    // a reply within a few milliseconds at the usual rates.
    engine_.emplace(order, port_->BaudRate(), port_->TerminalHandle() >= 0, framing_);
    arrived_.clear();
    Follow(engine_->Start());
    return true;
}

ExchangeResult Transaction::Run(const ExchangeOrder& order) {
    ExchangeResult outcome;
    QEventLoop loop;
    bool ended = false;
    const auto connection = connect(this, &Transaction::finished, &loop, [&](const ExchangeResult& result) {
        outcome = result;
        ended = true;
        loop.quit();
    });
    // A send that fails ends the exchange before the loop would start.
    if (Start(order) && !ended) loop.exec();
    disconnect(connection);
    return outcome;
}

ExchangeResult Transaction::Run(const ExchangeOrder& order, LinePace& pace) {
    const ExchangeResult result = Run(pace.Paced(order, Clock::now()));
    pace.Ended(result.endedAt);
    return result;
}

void Transaction::Follow(ExchangeStep step) {
    following_ = true;
    while (!engine_->Done()) {
        if (step.what == ExchangeStep::Do::Send) {
            if (step.dropFirst) port_->ClearInput();
            arrived_.clear();
            const SteadyTime at = Clock::now();
            const Result<void, QString> sent = port_->Send(QByteArray(reinterpret_cast<const char*>(engine_->Request().data()),
                                                                      static_cast<qsizetype>(engine_->Request().size())));
            step = sent ? engine_->Sent(at) : engine_->SendFailed(sent.error().toStdString());
        } else if (step.what == ExchangeStep::Do::Wait && !step.wakeOnInput) {
            // The rest of a paced reply: the process sleeps through its wire
            // time where no arriving byte wakes it, then takes what came.
            std::this_thread::sleep_until(step.until);
            Take();
            step = engine_->Woke(AsBytes(std::exchange(arrived_, {})), Clock::now());
        } else if (step.what == ExchangeStep::Do::Wait) {
            following_ = false;
            wait_.start(MsUntil(step.until));
            return;
        }
    }
    wait_.stop();
    following_ = false;
    const ExchangeResult result = engine_->Result();
    engine_.reset();
    emit finished(result);
}

// On a busy machine the reply's bytes may already wait in the driver while
// their notice is queued: they are taken before any decision.
void Transaction::Take() {
    port_->waitForReadyRead(0);
    arrived_ += port_->readAll();
}

void Transaction::OnReadyRead() {
    const QByteArray bytes = port_->readAll();
    if (!engine_) return;  // stray bytes between exchanges
    arrived_ += bytes;
    if (following_ || arrived_.isEmpty()) return;
    wait_.stop();
    Follow(engine_->Woke(AsBytes(std::exchange(arrived_, {})), Clock::now()));
}

void Transaction::OnWaitOver() {
    if (!engine_ || following_) return;
    following_ = true;
    Take();
    following_ = false;
    if (!engine_) return;
    Follow(engine_->Woke(AsBytes(std::exchange(arrived_, {})), Clock::now()));
}

void Transaction::OnPortError() {
    if (!engine_) return;
    const ExchangeStep step = engine_->LineFailed(port_->errorString().toStdString());
    // Inside Follow the loop sees the end itself.
    if (!following_) Follow(step);
}

}  // namespace qh
