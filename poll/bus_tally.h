#pragma once
// The tallies of a run over a bus: one PollTally per device, in the order
// the devices were first polled, and one over all of them.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "poll/poll_record.h"
#include "poll/poll_tally.h"

namespace qh {

// "chamber-1 (5)" for a named device, "5" otherwise.
QString DeviceLabel(int device, const QString& name);

class BusTally {
public:
    void Add(const PollRecord& record);

    const PollTally& All() const { return all_; }
    std::size_t DeviceCount() const { return devices_.size(); }
    const PollTally* Device(int address) const;

    // The line's reconnects (a network line): counted once the run tracks
    // them, and then the summary ends with a line of them.
    void TrackReconnects() { reconnects_ = reconnects_.value_or(0); }
    void CountReconnect() { reconnects_ = reconnects_.value_or(0) + 1; }

    // One device: its PollTally::Summary, as a run of one device always gave.
    // Several: a block per device headed "device <label>:", then the totals.
    QString Summary() const;

private:
    struct Entry {
        int address;
        QString name;
        PollTally tally;
    };
    std::vector<Entry> devices_;
    PollTally all_;
    std::optional<qint64> reconnects_;  // of the line, not of a device
};

// A bus tally as one of the run's sinks.
class BusTallySink : public PollSink {
public:
    explicit BusTallySink(BusTally& tally) : tally_(tally) {}
    bool Record(const PollRecord& record) override {
        tally_.Add(record);
        return true;
    }

private:
    BusTally& tally_;
};

}  // namespace qh
