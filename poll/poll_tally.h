#pragma once
// Running totals of a poll run (PollCounts) fed with PollRecords; the status
// line and the closing summary read it.

#include <QDateTime>
#include <QString>
#include <optional>

#include "engine/poll_counts.h"
#include "poll/poll_record.h"

namespace qh {

class PollTally {
public:
    void Add(const PollRecord& record);
    // A network line's returns after a break; once tracked, the summary
    // has a line of reconnects.
    void TrackReconnects() { reconnects_ = reconnects_.value_or(0); }
    void CountReconnect() { reconnects_ = reconnects_.value_or(0) + 1; }

    qint64 Polls() const { return counts_.Polls(); }
    qint64 Answered() const { return counts_.Answered(); }
    qint64 Lost() const { return counts_.Lost(); }
    const ReadingRange& Temperature() const { return counts_.Temperature(); }
    const ReadingRange& Humidity() const { return counts_.Humidity(); }
    const PollRecord* Last() const { return Polls() ? &last_ : nullptr; }
    // Polls started per second between the first and the last; nothing
    // before the second poll.
    std::optional<double> Rate() const { return counts_.Rate(); }

    // "polls 120, answered 119, lost 1 (timeout 1)" and further lines with
    // each reading's min/mean/max and the rate.
    QString Summary() const;

private:
    PollCounts counts_;
    PollRecord last_;
    std::optional<qint64> reconnects_;
};

// A poll run's tally as one of its sinks.
class TallySink : public PollSink {
public:
    explicit TallySink(PollTally& tally) : tally_(tally) {}
    bool Record(const PollRecord& record) override {
        tally_.Add(record);
        return true;
    }

private:
    PollTally& tally_;
};

}  // namespace qh
