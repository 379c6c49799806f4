#pragma once
// What a framing finds in the bytes received since its request went out.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qh {

struct ReplySearch {
    enum class State : std::uint8_t {
        More,    // no whole reply yet: wait for more bytes
        Whole,   // a whole reply for this request, sound in its framing
        Unsound, // as many bytes as a reply and none sound: a garbled reply, not worth waiting on
        Broken,  // the stream can no longer hold one (a Modbus TCP header out of step)
    };
    State state = State::More;
    // With Whole: the reply in RTU form (address, PDU, CRC), as every room
    // above the framing reads it, and where it ends in what was received.
    std::vector<std::uint8_t> reply;
    std::size_t end = 0;
    // With More: bytes of a reply that has begun, and at least how many are
    // still to come (for the wait at the wire's pace).
    std::size_t begun = 0;
    std::size_t missing = 1;
    // What the line brought besides a reply, for a report on the line: the
    // bytes of the request's echo at the head, and with Whole those passed
    // over before the reply.
    std::size_t echoed = 0;
    std::size_t stray = 0;
};

}  // namespace qh
