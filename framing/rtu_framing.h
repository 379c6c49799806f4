#pragma once
// RTU framing: the unit's address, the PDU and the CRC, one frame after the
// other on the wire. The reply is looked for in what arrives: a copy of the
// request at the head (a 2-wire adapter that hears itself) and bytes before
// the addressed device's frame (a transceiver turning round, a line without
// bias) are passed over; only a frame from the device asked whose CRC holds
// is taken.

#include <cstdint>
#include <span>
#include <vector>

#include "framing/reply_search.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {

// unit, PDU, CRC (low-order byte first).
std::vector<std::uint8_t> RtuFrame(const Request& request);

// The bytes past an echo of `sent` at the head of `received` (all of them
// when there is none); `received` may still be a part of the echo.
std::size_t RtuEchoLength(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received);

ReplySearch FindRtuReply(const ReplyExpectation& expected, std::span<const std::uint8_t> sent,
                         std::span<const std::uint8_t> received);

// What the bytes of an attempt that ended without a whole reply say: the
// part past the echo, from where a reply of the device would begin.
std::span<const std::uint8_t> RtuLeftover(const ReplyExpectation& expected, std::span<const std::uint8_t> sent,
                                          std::span<const std::uint8_t> received);

}  // namespace qh
