#include "sim/line_schedule.h"

#include <algorithm>

namespace qh::sim {

LineSchedule::LineSchedule(unsigned paceBaud, bool wire) : wire_(wire && paceBaud > 0) {
    if (paceBaud > 0) {
        byteTime_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / paceBaud));
    }
}

void LineSchedule::Enqueue(Clock::time_point now, const std::vector<Segment>& segments, std::size_t requestBytes) {
    Clock::time_point t = std::max(now, lineFreeAt_);
    if (wire_) {
        const Clock::duration silence = byteTime_ * 7 / 2;
        t = std::max(now, lineFreeAt_ + silence) + byteTime_ * static_cast<long>(requestBytes) + silence;
    }
    for (const Segment& segment : segments) {
        t += segment.delayBefore;
        for (std::uint8_t byte : segment.bytes) {
            t += byteTime_;  // a byte is there once its stop bit is on the line
            queue_.push_back({t, byte});
        }
    }
    lineFreeAt_ = t;
}

std::vector<std::uint8_t> LineSchedule::TakeDue(Clock::time_point now) {
    std::vector<std::uint8_t> due;
    while (!queue_.empty() && queue_.front().due <= now) {
        due.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return due;
}

std::optional<LineSchedule::Clock::time_point> LineSchedule::NextDue() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    return queue_.front().due;
}

}  // namespace qh::sim
