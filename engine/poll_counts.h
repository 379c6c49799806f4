#pragma once
// Running totals of a poll run: polls, answered, lost by
// outcome, the range and mean of each reading, the achieved rate, and the
// closing summary made of them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/poll_record.h"

namespace qh {

struct ReadingRange {
    int count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    void Add(double value);
    double Mean() const { return count ? sum / count : 0; }
};

class PollCounts {
public:
    void Add(const PollRecord& poll);

    std::int64_t Polls() const { return polls_; }
    std::int64_t Answered() const { return answered_; }
    std::int64_t Lost() const { return polls_ - answered_; }
    const ReadingRange& Temperature() const { return temperature_; }
    const ReadingRange& Humidity() const { return humidity_; }
    // Polls started per second between the first and the last; nothing
    // before the second poll.
    std::optional<double> Rate() const;

    // "polls 120, answered 119, lost 1 (timeout 1)", then each reading's
    // min/mean/max, the rate and, when counted, the reconnects; one line each.
    std::string Summary(std::optional<std::int64_t> reconnects = std::nullopt) const;

private:
    std::int64_t polls_ = 0;
    std::int64_t answered_ = 0;
    std::map<std::string, std::int64_t, std::less<>> lost_;
    ReadingRange temperature_;
    ReadingRange humidity_;
    std::int64_t firstMs_ = 0;
    std::int64_t lastMs_ = 0;
};

}  // namespace qh
