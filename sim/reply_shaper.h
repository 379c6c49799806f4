#pragma once
// Faults for tests and demos, applied to the replies in the order they are
// given: drop every n-th reply, corrupt the CRC of every n-th reply, send a
// reply in pieces with gaps, put stray bytes before it and noise bytes after it.

#include <chrono>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace qh::sim {

struct FaultSettings {
    unsigned dropEvery = 0;    // 0: never
    unsigned badCrcEvery = 0;  // 0: never
    unsigned pieces = 1;
    std::chrono::milliseconds gap{0};  // between pieces
    unsigned noiseBytes = 0;           // random bytes right after each reply
    unsigned strayBytesBefore = 0;     // bytes of kStrayBytes right before each reply
};

// What a receiver reads of the glitch as a transceiver turns its driver on,
// or of an unbiased line: a low pulse taken as a start bit and the data bits
// it still covers, low bits first, or all of them (a framing error, 00).
inline constexpr std::uint8_t kStrayBytes[] = {0xFF, 0xFE, 0xF8, 0xE0, 0x80, 0x00};

// Bytes for the line and how long to wait, after the bytes before them, before sending.
struct Segment {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds delayBefore{0};
};

// The bytes cut into `pieces` runs as even as possible (earlier runs take the
// remainder); never more runs than bytes, never fewer than one.
std::vector<std::vector<std::uint8_t>> SplitIntoPieces(std::span<const std::uint8_t> bytes, unsigned pieces);

class ReplyShaper {
public:
    ReplyShaper(FaultSettings settings, std::uint32_t seed) : settings_(settings), random_(seed) {}

    // What goes on the line for the next reply; nothing when it is dropped.
    // A dropped reply sends no noise or stray bytes either: the device stayed silent.
    std::vector<Segment> Shape(std::vector<std::uint8_t> reply);

private:
    FaultSettings settings_;
    std::mt19937 random_;
    unsigned replies_ = 0;
};

}  // namespace qh::sim
