#include "sim/line_schedule.h"

#include <algorithm>

namespace qh::sim {

LineSchedule::LineSchedule(unsigned paceBaud, bool wire, Clock::duration latency)
    : wire_(wire && paceBaud > 0), latency_(latency) {
    if (paceBaud > 0) {
        byteTime_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / paceBaud));
    }
}

void LineSchedule::Echo(Clock::time_point now, std::span<const std::uint8_t> sent) {
    if (sent.empty()) {
        return;
    }
    // On a wire the tool's bytes wait for the silence after a reply, as its
    // requests do; bytes that follow its own need none.
    Clock::time_point t = std::max(now, lineFreeAt_ + (wire_ && !echoedLast_ ? Silence() : Clock::duration::zero()));
    for (std::uint8_t byte : sent) {
        t += byteTime_;
        queue_.push_back({t + latency_, byte});
    }
    lineFreeAt_ = t;
    echoedLast_ = true;
}

void LineSchedule::Enqueue(Clock::time_point now, const std::vector<Segment>& segments, std::size_t requestBytes) {
    Clock::time_point t = std::max(now, lineFreeAt_);
    if (wire_ && echoedLast_) {
        t += Silence();  // the echo was the request crossing the line: only the silence that ends it is left
    } else if (wire_) {
        t = std::max(now, lineFreeAt_ + Silence()) + byteTime_ * static_cast<long>(requestBytes) + Silence();
    }
    for (const Segment& segment : segments) {
        t += segment.delayBefore;
        for (std::uint8_t byte : segment.bytes) {
            t += byteTime_;  // a byte is there once its stop bit is on the line
            queue_.push_back({t + latency_, byte});
        }
    }
    lineFreeAt_ = t;
    echoedLast_ = false;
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
