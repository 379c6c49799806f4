#pragma once
// The schedule of a poll run on one line, decided without a clock of its
// own: round k starts at start + k x interval and asks every device in turn,
// one request at a time. With one device a reply not whole when the next
// round is due is lost; with several, each request gets at least its own
// timeout and a round that runs over makes the next one start late. No
// request goes out sooner than the line's pauses allow (engine/line_pace.h).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/exchange.h"
#include "engine/line_pace.h"
#include "engine/poll_plan.h"

namespace qh {

// The shortest interval a line can carry: one request and reply of every
// device at the line's rate with the silence of 3.5 characters that ends
// each frame, rounded up. Shorter, every round must run over. How long the
// devices really take is measured: rounds that run over are counted
// (RoundLateMs, the summary) and a gateway says so. A gap between
// exchanges (--gap) comes before every request of a round.
inline constexpr std::int64_t kFrameSilenceBits = 35;  // 3.5 characters of 10 bits
std::int64_t ShortestIntervalMs(std::span<const Frame> frames, std::int32_t baud, int gapMs = 0);

struct PollStep {
    enum class Do : std::uint8_t {
        Poll,  // ask `device` (an index) with `deadline` on its exchange, then PollEnded()
        Wait,  // until `until`, then Woke()
        Done,
    };
    Do what = Do::Done;
    std::size_t device = 0;
    std::optional<SteadyTime> deadline;
    SteadyTime until{};
    // With Poll: its request is held until then (the line's pauses).
    std::optional<SteadyTime> notBefore{};
    // The round ended with it, and the engine took the setup it held
    // (PollEngine::Reconfigure): the outputs change here too.
    bool reconfigured = false;

    // Whole ms from `now` until the Poll's request may go out (0: at once).
    std::int64_t HoldMs(SteadyTime now) const;
};

class PollSchedule {
public:
    // `timeoutsMs`: each device's timeout per attempt, in the order asked.
    PollSchedule(PollPlan plan, std::vector<int> timeoutsMs, LinePauses pauses = {});

    PollStep Start(SteadyTime now);
    // `endedAt`: the exchange's own end (ExchangeResult::endedAt), which the
    // gap runs from; `now` may be later (the outputs had the record).
    PollStep PollEnded(SteadyTime now, std::optional<SteadyTime> endedAt = std::nullopt);
    PollStep Woke(SteadyTime now);
    // The line was opened, or connected again, at `at`: the settle time runs from it.
    void LineOpened(SteadyTime at) { pace_.Opened(at); }
    // Between rounds only (after a Wait step, before Woke): the rounds from
    // the next one on follow `plan`, `timeoutsMs` and `pauses`. The next
    // round keeps the time it was due at; the rounds after it are the new
    // interval apart. The count and the duration still run from the start.
    void Reconfigure(PollPlan plan, std::vector<int> timeoutsMs, LinePauses pauses);
    // Whether the round under way has ended (the step was Wait or Done).
    bool BetweenRounds() const { return turn_ >= timeoutsMs_.size(); }

    // How late the round under way started because the one before ran over
    // its interval (whole ms); 0: on time.
    std::int64_t RoundLateMs() const { return roundLateMs_; }

private:
    PollStep StartRound(SteadyTime now);
    PollStep PollNow(SteadyTime now) const;
    // Round `round` is due `round - baseRound_` intervals after `base_`.
    SteadyTime Due(std::int64_t round) const {
        return base_ + std::chrono::milliseconds(plan_.DueMs(round - baseRound_));
    }
    bool MoreRounds() const;
    // After the last round: a duration is the run's length, so the run waits
    // out what is left of it; a count ends it at once.
    PollStep EndOfRun(SteadyTime now);

    PollPlan plan_;
    std::vector<int> timeoutsMs_;
    LinePace pace_;
    SteadyTime start_{};
    SteadyTime base_{};            // when round baseRound_ is due: the start, or the first round after a reconfiguration
    std::int64_t baseRound_ = 0;
    std::optional<SteadyTime> lastEnded_;  // the last exchange's end, for new pauses
    std::int64_t next_ = 0;  // the number of the next round to start
    std::size_t turn_ = 0;   // the device asked within the round
    std::int64_t roundLateMs_ = 0;
    bool waitingOut_ = false;  // the Wait of EndOfRun: Woke() ends the run
};

}  // namespace qh
