#pragma once
// A poll run decided in one place, for every road: the schedule, the order
// of each poll's exchange, its record, and the end (the count or duration
// reached, a local line failed, an output refused). The driver carries out
// the steps: it waits, runs each exchange, reports how it ended and hands
// the record to the outputs (engine/poll_delivery.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/measurement.h"
#include "engine/poll_record.h"
#include "engine/poll_schedule.h"

namespace qh {

// One device on the line: its address, the name it is shown by, its query and corrections.
struct PollDevice {
    std::uint8_t address = 1;
    std::string name;  // empty: none
    MeasurementOptions options;
};

// What a run needs to know of its line.
struct PollLine {
    std::int32_t baud = 9600;
    std::optional<int> timeoutMs;  // nothing: from the wire time of each request
    int retries = 0;
    // A network line is connected again by itself: its breaks spoil polls, not the run.
    bool remote = false;
    LinePauses pauses{};  // the quiet its devices need around each request
};

// What a run polls: its line's exchange rules, its devices, its schedule.
// A reload hands the engine a new one (PollEngine::Reconfigure).
struct PollSetup {
    PollLine line;
    std::vector<PollDevice> devices;
    PollPlan plan;
};

// Each device's measurement query, in the order asked.
std::vector<Frame> FramesOf(const std::vector<PollDevice>& devices);

// The timeout of one attempt: the given one, or the wire time of the request
// and its reply plus the turnaround (and the network's allowance).
int AttemptTimeoutMs(const PollLine& line, const Frame& request);

class PollEngine {
public:
    // Polls are counted in rounds: --count N is N rounds of every device.
    PollEngine(const PollLine& line, std::vector<PollDevice> devices, PollPlan plan);

    PollStep Start(SteadyTime now);
    PollStep Woke(SteadyTime now);
    // The line was opened, or a network line connected again, at `at`.
    void LineOpened(SteadyTime at) { schedule_.LineOpened(at); }
    // The exchange the Poll step asks for.
    ExchangeOrder Order(const PollStep& step) const;
    // That exchange ended (sent at `sentMs`, UTC ms since the epoch): its
    // record for the outputs, or nothing when the run ends with it.
    std::optional<PollRecord> PollEnded(std::int64_t sentMs, const ExchangeResult& result);
    // The record reached the outputs, or one refused it and the run ends;
    // the next step after the exchange that ended at `now`.
    PollStep Delivered(const RunResult& delivered, SteadyTime now);
    // Nothing, or why the run ended early.
    RunResult End() const;

    // The rounds from the next one on poll `setup` (a reload): between
    // rounds it is taken at once (true); during a round the round ends with
    // the devices it began with and the setup is taken as it ends, the step
    // that ends it marked `reconfigured`. No poll is dropped or asked twice.
    // A later call before that replaces the one held.
    bool Reconfigure(PollSetup setup);

private:
    PollStep Asked(PollStep step);
    void Take(PollSetup setup);
    static std::vector<int> TimeoutsOf(const PollLine& line, const std::vector<Frame>& frames);

    PollLine line_;
    std::vector<PollDevice> devices_;
    std::vector<Frame> frames_;
    std::vector<int> timeoutsMs_;
    PollSchedule schedule_;
    std::size_t turn_ = 0;  // the device asked
    std::optional<SteadyTime> endedAt_;  // of the exchange that ended last
    std::optional<Failure> failure_;
    std::optional<PollSetup> pending_;  // taken when the round under way ends
};

// The shortest interval that fits the devices at `baud` with `gapMs`
// before each request, or nothing when `intervalMs` fits; for the message
// that refuses it.
std::optional<std::int64_t> IntervalTooShort(const std::vector<PollDevice>& devices, std::int32_t baud,
                                             std::int64_t intervalMs, int gapMs = 0);

}  // namespace qh
