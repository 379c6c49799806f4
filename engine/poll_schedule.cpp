#include "engine/poll_schedule.h"

#include <algorithm>

#include "engine/exchange_rules.h"

namespace qh {

std::int64_t ShortestIntervalMs(std::span<const Frame> frames, std::int32_t baud) {
    std::int64_t bits = 0;
    for (const Frame& frame : frames)
        bits += static_cast<std::int64_t>(frame.size() + ExpectationFor(frame).length) * 10 + 2 * kFrameSilenceBits;
    const std::int64_t rate = std::max<std::int32_t>(baud, 1);
    return (bits * 1000 + rate - 1) / rate;
}

PollSchedule::PollSchedule(PollPlan plan, std::vector<int> timeoutsMs)
    : plan_(plan), timeoutsMs_(std::move(timeoutsMs)) {}

PollStep PollSchedule::Start(SteadyTime now) {
    start_ = now;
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
// the others' polls into losses.
PollStep PollSchedule::PollNow(SteadyTime now) const {
    PollStep step{PollStep::Do::Poll, turn_};
    if (!MoreRounds()) return step;
    const SteadyTime least = now + std::chrono::milliseconds(timeoutsMs_.size() > 1 ? timeoutsMs_[turn_] : 0);
    step.deadline = std::max(Due(next_), least);
    return step;
}

PollStep PollSchedule::PollEnded(SteadyTime now) {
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
