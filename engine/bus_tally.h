#pragma once
// The tallies of a run over a bus: one PollCounts per device, in the order
// the devices were first polled, and one over all of them; and the run as
// one of its own outputs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/poll_counts.h"
#include "engine/poll_record.h"

namespace qh {

// "chamber-1 (5)" for a named device, "5" otherwise.
std::string DeviceLabel(int device, const std::string& name);

class BusTally : public PollSink {
public:
    RunResult Record(const PollRecord& record) override;

    const PollCounts& All() const { return all_; }
    std::size_t DeviceCount() const { return devices_.size(); }
    const PollCounts* Device(int address) const;

    // The line's reconnects (a network line): counted once the run tracks
    // them, and then the summary ends with a line of them.
    void TrackReconnects() { reconnects_ = reconnects_.value_or(0); }
    void CountReconnect() { reconnects_ = reconnects_.value_or(0) + 1; }

    // Rounds that started late (the one before ran over), and the latest.
    std::int64_t LateRounds() const { return lateRounds_; }
    std::int64_t LongestLateMs() const { return longestLateMs_; }

    // One device: its PollCounts::Summary, as a run of one device always gave.
    // Several: a block per device headed "device <label>:", then the totals.
    // Then the reconnects, and late rounds when there were any.
    std::string Summary() const;

private:
    struct Entry {
        int address;
        std::string name;
        PollCounts counts;
    };
    std::vector<Entry> devices_;
    PollCounts all_;
    std::optional<std::int64_t> reconnects_;  // of the line, not of a device
    std::int64_t lateRounds_ = 0;
    std::int64_t longestLateMs_ = 0;
};

// A run in which polls went out and none was answered ends as NoReply, so
// that a script tells a dead sensor from a working one (poll's rule; a
// gateway runs on); any other run as it ended.
RunResult SilentRunEnd(const BusTally& tally, RunResult end);

// "rounds late: 3 (the latest by 120 ms): the devices took longer than the
// interval", or nothing when none was late.
std::string LateRoundsText(std::int64_t lateRounds, std::int64_t longestLateMs);

}  // namespace qh
