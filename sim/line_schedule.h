#pragma once
// When each outgoing byte may go out: segments one after the other, each
// after its delay, and with pacing one byte per 10 bit times (start bit, 8
// data bits, stop bit) as on a real line.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/reply_shaper.h"

namespace qh::sim {

class LineSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineSchedule(unsigned paceBaud);  // 0: no pacing, bytes go at once

    void Enqueue(Clock::time_point now, const std::vector<Segment>& segments);
    // The bytes whose time has come, in order.
    std::vector<std::uint8_t> TakeDue(Clock::time_point now);
    // When the next byte is due; nothing when the schedule is empty.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct TimedByte {
        Clock::time_point due;
        std::uint8_t byte;
    };
    Clock::duration byteTime_{0};
    Clock::time_point lineFreeAt_{};
    std::deque<TimedByte> queue_;
};

}  // namespace qh::sim
