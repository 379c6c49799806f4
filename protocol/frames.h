#pragma once
// The three 8-byte request frames. The *Content builders fill bytes 0 to 5
// and leave the CRC bytes 6 and 7 at zero: the window computes the CRC with
// Crc16 and copies HiByte and LoByte in itself. Sealed() does the same for
// callers that keep no window state (the simulator, tests, benchmarks).

#include <array>
#include <cstdint>
#include <vector>

namespace qh {

using Frame = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kReadFunction = 0x03;  // the window's default function code
inline constexpr std::uint8_t kReadAddressTarget = 0xFA;  // 250
// The highest address a device can be given: from 250 up the bus is the
// read-address request's.
inline constexpr std::uint8_t kHighestSettableAddress = kReadAddressTarget - 1;
inline constexpr std::uint8_t kReadAddressFunction = 0x25;
inline constexpr std::uint8_t kChangeAddressFunction = 0x06;
inline constexpr std::uint8_t kChangeAddressSubFunction = 0x0B;

// Reply lengths each request records in ReplyLen, and the receive thresholds.
constexpr std::int16_t MeasurementReplyLen(std::uint8_t registerCount) { return static_cast<std::int16_t>(5 + 2 * registerCount); }
inline constexpr std::int16_t kReadAddressReplyLen = 7;
inline constexpr std::int16_t kReadAddressThreshold = 6;
inline constexpr std::int16_t kChangeAddressReplyLen = 6;

// device, function, 00, start, 00, count
Frame MeasurementQueryContent(std::uint8_t device, std::uint8_t function, std::uint8_t start, std::uint8_t count);
// FA 25 02 00 00 01
Frame ReadAddressContent();
// current, 06, 0B, 00, 00, new
Frame ChangeAddressContent(std::uint8_t current, std::uint8_t next);

// The frame with the CRC over bytes 0 to 5 in bytes 6 (low) and 7 (high).
Frame Sealed(Frame frame);

// A request as the device means it, apart from how a line frames it: the
// unit it is for and its PDU (function code and data).
struct Request {
    std::uint8_t unit = 0;
    std::vector<std::uint8_t> pdu;
    friend bool operator==(const Request&, const Request&) = default;
};
// From a frame's bytes 0 to 5 (its CRC, if any, is not looked at).
Request RequestOf(const Frame& frame);

}  // namespace qh
