#include "poll/poll_run.h"

#include <QDateTime>
#include <chrono>

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PollRun::PollRun(Transaction& transaction, const PollLine& line, std::vector<PollDevice> devices, PollPlan plan,
                 std::vector<PollSink*> sinks, QObject* parent)
    : QObject(parent),
      transaction_(transaction),
      engine_(line, std::move(devices), plan),
      delivery_(engine_, std::move(sinks)) {
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &PollRun::OnDue);
    connect(&transaction_, &Transaction::finished, this, &PollRun::OnExchangeFinished);
}

void PollRun::Start() {
    running_ = true;
    Follow(engine_.Start(Clock::now()));
}

void PollRun::Stop() {
    if (taking_) {
        stopAsked_ = true;  // once the outputs are whole again
        return;
    }
    if (running_) End();
}

void PollRun::Reconfigure(PollSetup setup, std::function<void()> take) {
    if (!running_) return;
    take_ = std::move(take);
    if (!engine_.Reconfigure(std::move(setup))) return;  // taken as the round ends
    if (taking_) return;  // a reload while one is taken: right after it
    // Waiting: the round due keeps its time. Changing the outputs may wait
    // on the network (MQTT); no round starts meanwhile.
    due_.stop();
    Take();
    if (running_ && waitUntil_) due_.start(MsUntil(*waitUntil_));
}

void PollRun::Take() {
    taking_ = true;
    while (take_ && !stopAsked_) {
        const std::function<void()> take = std::move(take_);
        take_ = nullptr;
        take();
    }
    taking_ = false;
    if (stopAsked_) End();
}

void PollRun::OnDue() {
    if (running_) Follow(engine_.Woke(Clock::now()));
}

void PollRun::Follow(const PollStep& step) {
    waitUntil_.reset();
    if (step.what == PollStep::Do::Done) return End();
    if (step.reconfigured) {
        Take();
        if (!running_) return;
    }
    if (step.what == PollStep::Do::Wait) {
        waitUntil_ = step.until;
        return due_.start(MsUntil(step.until));
    }
    // The request goes out once the line's pauses allow.
    sentMs_ = QDateTime::currentMSecsSinceEpoch() + step.HoldMs(Clock::now());
    // A send that fails ends the exchange inside Start.
    inFlight_ = true;
    if (!transaction_.Start(engine_.Order(step))) inFlight_ = false;
}

void PollRun::OnExchangeFinished(const ExchangeResult& result) {
    if (!inFlight_) return;  // a poll dropped by Stop()
    inFlight_ = false;
    Follow(delivery_.PollEnded(sentMs_, result, Clock::now()));
}

void PollRun::End() {
    if (!running_) return;
    running_ = false;
    take_ = nullptr;
    inFlight_ = false;
    due_.stop();
    outcome_ = delivery_.Finish();
    emit ended();
}

}  // namespace qh
