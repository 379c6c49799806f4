/*
 * Computes the checksum that ends an RTU frame: a table built at compile time drives one loop, and
 * the functions below differ in which bytes they feed it and how they hand the 16 bits back.
 */
#include "protocol/crc16.h"

#include <algorithm>
#include <array>

namespace qh {
namespace {

// One step per byte instead of eight shifts: the table holds the effect of
// the eight shift-and-XOR rounds for every value of the low byte.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        std::uint16_t reg = static_cast<std::uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(reg >> 1);
        table[n] = reg;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

std::uint16_t Run(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0xFFFF;
    for (const std::uint8_t b : bytes)
        reg = static_cast<std::uint16_t>((reg >> 8) ^ kTable[(reg ^ b) & 0xFFu]);
    return reg;
}

}  // namespace

CrcBytes Crc16(std::span<const std::uint8_t> cmdstring, std::int16_t j) {
    // j is an index, so 5 takes six bytes. The sign is tested before the cast, as -2 would become
    // a huge count and take in the whole span.
    const std::size_t count = j < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(j) + 1, cmdstring.size());
    const std::uint16_t reg = Run(cmdstring.first(count));
    return CrcBytes{static_cast<std::uint8_t>(reg & 0xFFu), static_cast<std::uint8_t>(reg >> 8)};
}

std::uint16_t Crc16Value(std::span<const std::uint8_t> bytes) { return Run(bytes); }

void AppendCrc(std::vector<std::uint8_t>& bytes) {
    const std::uint16_t crc = Crc16Value(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcHolds(std::span<const std::uint8_t> frame) {
    // Without this, size() - 2 would wrap for an empty or one-byte frame, and a bare FF FF would
    // pass as the CRC of nothing.
    if (frame.size() < 3) return false;
    const std::uint16_t crc = Crc16Value(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

}  // namespace qh
