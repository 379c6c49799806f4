#pragma once
// When each outgoing byte may go out: segments one after the other, each
// after its delay, and with pacing one byte per 10 bit times (start bit, 8
// data bits, stop bit) as on a real line. On a wire, a reply also waits for
// its request to have crossed the line: the request starts no sooner than
// 3.5 characters after the last frame and is heard 3.5 characters after its
// last byte (the silences that end RTU frames). An echo is the tool's own
// bytes heard back as they cross the line. A latency holds every byte
// between the line and the tool without making the line any busier.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/reply_shaper.h"

namespace qh::sim {

class LineSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // paceBaud 0: no pacing, bytes go at once.
    explicit LineSchedule(unsigned paceBaud, bool wire = false,
                          Clock::duration latency = Clock::duration::zero());

    // The tool's bytes, just read, sent back as its adapter hears them.
    void Echo(Clock::time_point now, std::span<const std::uint8_t> sent);
    // `requestBytes`: the request just read, which on a wire had to cross the line first.
    void Enqueue(Clock::time_point now, const std::vector<Segment>& segments, std::size_t requestBytes = 0);
    // The bytes whose time has come, in order.
    std::vector<std::uint8_t> TakeDue(Clock::time_point now);
    // When the next byte is due; nothing when the schedule is empty.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct TimedByte {
        Clock::time_point due;
        std::uint8_t byte;
    };
    Clock::duration Silence() const { return byteTime_ * 7 / 2; }

    Clock::duration byteTime_{0};
    bool wire_ = false;
    Clock::duration latency_{0};
    Clock::time_point lineFreeAt_{};
    bool echoedLast_ = false;  // the line last carried the tool's bytes, echoed
    std::deque<TimedByte> queue_;
};

}  // namespace qh::sim
