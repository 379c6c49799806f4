#include "engine/poll_schedule.h"

#include <algorithm>

#include "engine/exchange_rules.h"

namespace qh {

std::int64_t ShortestIntervalMs(std::span<const Frame> frames, std::int32_t baud, int gapMs) {
    std::int64_t bits = 0;
    for (const Frame& frame : frames)
        bits += static_cast<std::int64_t>(frame.size() + ExpectationFor(frame).length) * 10 + 2 * kFrameSilenceBits;
    const std::int64_t rate = std::max<std::int32_t>(baud, 1);
    return (bits * 1000 + rate - 1) / rate + static_cast<std::int64_t>(frames.size()) * gapMs;
}

std::int64_t PollStep::HoldMs(SteadyTime now) const {
    if (!notBefore || *notBefore <= now) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(*notBefore - now).count();
}

PollSchedule::PollSchedule(PollPlan plan, std::vector<int> timeoutsMs, LinePauses pauses)
    : plan_(plan), timeoutsMs_(std::move(timeoutsMs)), pace_(pauses) {}

// The rounds run from the end of the line's settle time: a first request
// held by it is no round late.
PollStep PollSchedule::Start(SteadyTime now) {
    start_ = pace_.NotBefore(now).value_or(now);
    base_ = start_;
    baseRound_ = 0;
    next_ = 0;
    turn_ = 0;
    roundLateMs_ = 0;
    waitingOut_ = false;
    if (!MoreRounds() || timeoutsMs_.empty()) return {};
    return StartRound(now);
}

PollStep PollSchedule::StartRound(SteadyTime now) {
    ++next_;
    turn_ = 0;
    return PollNow(now);
}

// Waiting ends when the next round is due; a reply that has begun still gets
// its end, and the next round then starts late rather than overlap. On a bus
// every device gets at least its own timeout: one slow device must not turn
// the others' polls into losses; nor must a request that goes out once the
// next round is due already (held by the line's settle time after a
// reconnect) be sent without time to answer. Those times run from the
// request, which the line's pauses may hold.
PollStep PollSchedule::PollNow(SteadyTime now) const {
    PollStep step;
    step.what = PollStep::Do::Poll;
    step.device = turn_;
    step.notBefore = pace_.NotBefore(now);
    if (!MoreRounds()) return step;
    const SteadyTime sent = step.notBefore.value_or(now);
    const bool ownTimeout = timeoutsMs_.size() > 1 || sent >= Due(next_);
    const SteadyTime least = sent + std::chrono::milliseconds(ownTimeout ? timeoutsMs_[turn_] : 0);
    step.deadline = std::max(Due(next_), least);
    return step;
}

bool PollSchedule::MoreRounds() const {
    if (plan_.count && next_ >= *plan_.count) return false;
    return !plan_.durationMs || Due(next_) - start_ < std::chrono::milliseconds(*plan_.durationMs);
}

PollStep PollSchedule::PollEnded(SteadyTime now, std::optional<SteadyTime> endedAt) {
    lastEnded_ = endedAt.value_or(now);
    pace_.Ended(lastEnded_);
    if (++turn_ < timeoutsMs_.size()) return PollNow(now);
    if (!MoreRounds()) return EndOfRun(now);
    // Ended after the next round was due: that one starts late by as much.
    roundLateMs_ = now > Due(next_)
                       ? std::chrono::duration_cast<std::chrono::milliseconds>(now - Due(next_)).count()
                       : 0;
    PollStep wait;
    wait.what = PollStep::Do::Wait;
    wait.until = Due(next_);
    return wait;
}

PollStep PollSchedule::EndOfRun(SteadyTime now) {
    if (plan_.count && next_ >= *plan_.count) return {};
    const SteadyTime end = start_ + std::chrono::milliseconds(plan_.durationMs.value_or(0));
    if (!plan_.durationMs || end <= now) return {};
    waitingOut_ = true;
    PollStep wait;
    wait.what = PollStep::Do::Wait;
    wait.until = end;
    return wait;
}

PollStep PollSchedule::Woke(SteadyTime now) {
    if (waitingOut_) return {};
    return StartRound(now);
}

void PollSchedule::Reconfigure(PollPlan plan, std::vector<int> timeoutsMs, LinePauses pauses) {
    base_ = Due(next_);
    baseRound_ = next_;
    plan_ = plan;
    timeoutsMs_ = std::move(timeoutsMs);
    turn_ = timeoutsMs_.size();  // still between rounds
    if (!(pauses == pace_.Pauses())) {
        // The line stays open: only the gap after the last exchange carries over.
        pace_ = LinePace(pauses);
        pace_.Ended(lastEnded_);
    }
}

}  // namespace qh
