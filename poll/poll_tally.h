#pragma once
// Running totals of a poll run: polls, answered, lost by outcome, the range
// and mean of each reading, and the achieved rate. Fed with PollRecords; the
// status line and the closing summary read it.

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>

#include "poll/poll_record.h"

namespace qh {

struct ReadingRange {
    int count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    void Add(double value);
    double Mean() const { return count ? sum / count : 0; }
};

class PollTally {
public:
    void Add(const PollRecord& record);
    // A network line's returns after a break; once tracked, the summary
    // has a line of reconnects.
    void TrackReconnects() { reconnects_ = reconnects_.value_or(0); }
    void CountReconnect() { reconnects_ = reconnects_.value_or(0) + 1; }

    qint64 Polls() const { return polls_; }
    qint64 Answered() const { return answered_; }
    qint64 Lost() const { return polls_ - answered_; }
    const std::map<QString, qint64>& LostByOutcome() const { return lost_; }
    const ReadingRange& Temperature() const { return temperature_; }
    const ReadingRange& Humidity() const { return humidity_; }
    const PollRecord* Last() const { return polls_ ? &last_ : nullptr; }
    // Polls started per second between the first and the last; nothing
    // before the second poll.
    std::optional<double> Rate() const;

    // "polls 120, answered 119, lost 1 (timeout 1)" and further lines with
    // each reading's min/mean/max and the rate.
    QString Summary() const;

private:
    qint64 polls_ = 0;
    qint64 answered_ = 0;
    std::map<QString, qint64> lost_;
    ReadingRange temperature_;
    ReadingRange humidity_;
    QDateTime first_;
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
