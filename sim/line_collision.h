#pragma once
// What a receiver reads when several devices send at once. Each reply goes
// out as UART frames (start bit 0, 8 data bits LSB first, stop bit 1; the
// idle line is 1). The devices do not start in the same instant: the n-th
// reply starts n * kCollisionSkewBits bit times after the first. Where
// drivers fight, a 0 wins. The combined line is then read back as a UART
// does: a falling edge starts a byte, each bit is sampled in its middle, and
// a byte whose stop bit reads 0 (a framing error) arrives as 00, as Linux
// delivers it in raw mode.

#include <cstdint>
#include <span>
#include <vector>

namespace qh::sim {

inline constexpr unsigned kCollisionSkewBits = 3;

// One reply comes back unchanged; several give the overlapped bytes.
std::vector<std::uint8_t> CollideOnLine(std::span<const std::vector<std::uint8_t>> replies);

}  // namespace qh::sim
