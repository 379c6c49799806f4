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
    next_ = 0;
    roundLateMs_ = 0;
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
    PollStep step{PollStep::Do::Poll, turn_};
    step.notBefore = pace_.NotBefore(now);
    if (!MoreRounds()) return step;
    const SteadyTime sent = step.notBefore.value_or(now);
    const bool ownTimeout = timeoutsMs_.size() > 1 || sent >= Due(next_);
    const SteadyTime least = sent + std::chrono::milliseconds(ownTimeout ? timeoutsMs_[turn_] : 0);
    step.deadline = std::max(Due(next_), least);
    return step;
}

PollStep PollSchedule::PollEnded(SteadyTime now, std::optional<SteadyTime> endedAt) {
    pace_.Ended(endedAt.value_or(now));
    if (++turn_ < timeoutsMs_.size()) return PollNow(now);
    if (!MoreRounds()) return {};
    // Ended after the next round was due: that one starts late by as much.
    roundLateMs_ = now > Due(next_)
                       ? std::chrono::duration_cast<std::chrono::milliseconds>(now - Due(next_)).count()
                       : 0;
    return {PollStep::Do::Wait, 0, std::nullopt, Due(next_)};
}

PollStep PollSchedule::Woke(SteadyTime now) { return StartRound(now); }

}  // namespace qh
