#pragma once
// Modbus TCP framing: a 7-byte header (transaction id, protocol id 0, the
// length of what follows, unit id) before the PDU, no CRC. Replies carry the
// transaction id of their request, so that a late reply to an earlier one
// is told apart and passed over instead of being flushed beforehand.

#include <cstdint>
#include <span>
#include <vector>

#include "framing/reply_search.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {

inline constexpr std::size_t kMbapHeaderLen = 7;
// A PDU is at most 253 bytes: the header's length field counts it and the unit id.
inline constexpr std::size_t kMostMbapLength = 254;

std::vector<std::uint8_t> MbapFrame(std::uint16_t transaction, const Request& request);

// The first ADU in `bytes`: whole (its length, transaction, unit and PDU),
// not yet whole, or a header no ADU has.
struct AduCut {
    enum class State : std::uint8_t { More, Whole, Broken };
    State state = State::More;
    std::size_t length = 0;  // with Whole; with More the length once known, else 0
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::span<const std::uint8_t> pdu;
};
AduCut CutAdu(std::span<const std::uint8_t> bytes);

// A reply's unit and PDU as an RTU line brings it: address, PDU, CRC. A
// read-address reply takes its address from its data, since a gateway
// answers in the unit id it was asked on.
std::vector<std::uint8_t> RtuFormOf(std::uint8_t unit, std::span<const std::uint8_t> pdu);

// The reply to `transaction` in what was received: replies to others are
// passed over whole; a header that no reply can have breaks the stream. The
// reply is given in RTU form (RtuFormOf).
ReplySearch FindMbapReply(const ReplyExpectation& expected, std::uint16_t transaction,
                          std::span<const std::uint8_t> received);

}  // namespace qh
