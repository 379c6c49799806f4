/*
 * Adds up polls one at a time and writes the closing summary from the sums, without keeping the
 * polls themselves. Add splits them into answered and lost, and only answered ones reach the
 * reading ranges. Rate relies on the polls being added in time order, since it uses the first and
 * last time seen.
 */
#include "engine/poll_counts.h"

#include <algorithm>

#include "protocol/numeric_text.h"

namespace qh {

namespace {

void AddReading(ReadingRange& range, const ReadOut& out) {
    // An answered poll may lack a value, so a range can count fewer readings than there were
    // answers.
    if (out.value) range.Add(*out.value);
}

std::string RangeText(const std::string& name, const ReadingRange& range, const std::string& unit) {
    if (range.count == 0) return name + ": no readings";
    return name + ": min " + FixedText(range.min, 2) + ", mean " + FixedText(range.Mean(), 2) + ", max " +
           FixedText(range.max, 2) + unit;
}

}  // namespace

void ReadingRange::Add(double value) {
    // The first value replaces the initial 0, which would otherwise stay as the minimum of
    // readings that are all positive. The count must rise last, as both tests read it.
    min = count ? std::min(min, value) : value;
    max = count ? std::max(max, value) : value;
    sum += value;
    ++count;
}

void PollCounts::Add(const PollRecord& poll) {
    if (polls_ == 0) firstMs_ = poll.timeMs;
    lastMs_ = poll.timeMs;
    ++polls_;
    if (poll.outcome != ReplyOutcome::Answered) {
        // Kept by name: the summary lists them in that order.
        const std::string_view name = OutcomeName(poll.outcome);
        // The map's std::less<> lets a string_view be looked up without building a string; one is
        // made only for a new outcome.
        const auto known = lost_.find(name);
        if (known != lost_.end())
            ++known->second;
        else
            lost_.emplace(std::string(name), 1);
        return;
    }
    ++answered_;
    AddReading(temperature_, poll.temperature);
    AddReading(humidity_, poll.humidity);
}

std::optional<double> PollCounts::Rate() const {
    // Five polls from 0 to 4000 ms span four intervals, so the rate is 4 * 1000 / 4000 = 1 per
    // second, not 1.25. Polls that share one time have no span and give no rate.
    const std::int64_t spanMs = polls_ >= 2 ? lastMs_ - firstMs_ : 0;
    if (spanMs <= 0) return std::nullopt;
    return static_cast<double>(polls_ - 1) * 1000.0 / static_cast<double>(spanMs);
}

std::string PollCounts::Summary(std::optional<std::int64_t> reconnects) const {
    std::string text = "polls " + std::to_string(polls_) + ", answered " + std::to_string(answered_) + ", lost " +
                       std::to_string(Lost());
    std::string lostParts;
    for (const auto& [outcome, count] : lost_)
        lostParts += (lostParts.empty() ? "" : ", ") + outcome + ' ' + std::to_string(count);
    if (!lostParts.empty()) text += " (" + lostParts + ')';
    text += '\n' + RangeText("temperature", temperature_, " °C");
    text += '\n' + RangeText("humidity", humidity_, " %");
    const std::optional<double> rate = Rate();
    text += '\n' + (rate ? "rate: " + FixedText(*rate, 2) + " polls/s" : std::string("rate: -"));
    if (reconnects) text += "\nreconnects: " + std::to_string(*reconnects);
    // The closing line break matters to BusTally::Summary, which cuts this text at its line
    // breaks.
    return text + '\n';
}

}  // namespace qh
