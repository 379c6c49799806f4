/*
 * Builds RTU frames and searches received bytes for the reply to one. RtuEchoLength measures how
 * far the bytes repeat the request; FindRtuReply skips a complete echo, then moves on byte by byte
 * until ReplyLengthAt recognises a start whose CRC holds. RtuLeftover applies the same echo rule
 * to an attempt that failed.
 */
#include "framing/rtu_framing.h"

#include <algorithm>

#include "protocol/crc16.h"

namespace qh {

std::vector<std::uint8_t> RtuFrame(const Request& request) {
    std::vector<std::uint8_t> frame{request.unit};
    frame.insert(frame.end(), request.pdu.begin(), request.pdu.end());
    AppendCrc(frame);
    return frame;
}

// Gives the length of the shorter range when all of it matches, else 0: 3 received bytes equal to
// the start of an 8-byte request give 3, one differing byte gives 0.
std::size_t RtuEchoLength(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received) {
    const std::size_t n = std::min(sent.size(), received.size());
    if (n == 0 || !std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n), sent.begin())) return 0;
    return n;
}

ReplySearch FindRtuReply(const ReplyExpectation& expected, std::span<const std::uint8_t> sent,
                         std::span<const std::uint8_t> received) {
    ReplySearch search;
    search.missing = expected.length;
    const std::size_t echo = RtuEchoLength(sent, received);
    const std::size_t from = echo == sent.size() ? echo : 0;
    search.echoed = from;
    bool garbled = received.size() - from >= expected.length;  // nothing in it begins a reply
    std::size_t garbledEnd = from;  // a reply begun inside a garbled one is its own bytes, not another
    for (std::size_t at = from; at < received.size(); ++at) {
        const auto rest = received.subspan(at);
        const std::size_t length = ReplyLengthAt(expected, rest);
        if (length == 0) continue;
        if (rest.size() < length) {
            // With a 7-byte frame of bad CRC at offset 0, an apparent start at offset 5 is
            // ignored, while an unfinished one at offset 7 clears garbled and waits for its rest.
            if (at < garbledEnd) continue;
            search.begun = rest.size();
            search.missing = length - rest.size();
            garbled = false;
            break;
        }
        if (!CrcHolds(rest.first(length))) {
            garbled = true;  // unless a sound one follows
            garbledEnd = std::max(garbledEnd, at + length);
            continue;
        }
        search.state = ReplySearch::State::Whole;
        search.reply.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
        search.end = at + length;
        search.stray = at - from;
        return search;
    }
    if (echo != 0 && echo < sent.size()) {
        // The head of an echo, or of a reply that begins as the request
        // does: a clean line's wait is the reply's.
        if (search.begun != 0) return search;
        // The rest of the echo plus a whole reply: 3 of 8 bytes echoed and 7 expected make 12.
        search.missing = sent.size() - echo + expected.length;
        return search;
    }
    // A reply still arriving has cleared garbled by now, so it stays More and gets its wait.
    if (garbled) search.state = ReplySearch::State::Unsound;
    return search;
}

std::span<const std::uint8_t> RtuLeftover(const ReplyExpectation& expected, std::span<const std::uint8_t> sent,
                                          std::span<const std::uint8_t> received) {
    const std::size_t echo = RtuEchoLength(sent, received);
    const auto past = received.subspan(echo == sent.size() ? echo : 0);
    for (std::size_t at = 0; at < past.size(); ++at)
        if (ReplyLengthAt(expected, past.subspan(at)) != 0) return past.subspan(at);
    return past;
}

}  // namespace qh
