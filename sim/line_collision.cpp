#include "sim/line_collision.h"

#include <algorithm>

namespace qh::sim {

namespace {

constexpr unsigned kBitsPerByte = 10;  // start, 8 data, stop
// Each bit time is cut into this many samples so that a receiver can sample
// a bit in its middle.
constexpr unsigned kSamplesPerBit = 4;

using Line = std::vector<bool>;  // one level per sample; true is idle (1)

void Drive(Line& line, std::span<const std::uint8_t> bytes, std::size_t startBit) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (unsigned bit = 0; bit < kBitsPerByte; ++bit) {
            const bool level = bit == 0 ? false : bit == kBitsPerByte - 1 ? true : ((bytes[i] >> (bit - 1)) & 1) != 0;
            const std::size_t first = ((startBit + i * kBitsPerByte + bit) * kSamplesPerBit);
            for (std::size_t s = first; s < first + kSamplesPerBit; ++s) {
                line[s] = line[s] && level;
            }
        }
    }
}

std::vector<std::uint8_t> Receive(const Line& line) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kMiddle = kSamplesPerBit / 2;
    std::size_t at = 1;
    while (at < line.size()) {
        if (!(line[at - 1] && !line[at])) {
            ++at;  // waiting for the falling edge of a start bit
            continue;
        }
        const auto sample = [&](unsigned bit) {
            const std::size_t s = at + bit * kSamplesPerBit + kMiddle;
            return s >= line.size() || line[s];
        };
        std::uint8_t byte = 0;
        for (unsigned bit = 1; bit <= 8; ++bit) {
            byte = static_cast<std::uint8_t>(byte | (sample(bit) ? 1 << (bit - 1) : 0));
        }
        const bool framed = sample(kBitsPerByte - 1);
        bytes.push_back(framed ? byte : 0x00);
        at += (kBitsPerByte - 1) * kSamplesPerBit + kMiddle;  // the sample point of the stop bit
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> CollideOnLine(std::span<const std::vector<std::uint8_t>> replies) {
    if (replies.size() == 1) {
        return replies.front();
    }
    std::size_t bits = 1;  // one idle bit before, so the first start bit is an edge
    for (std::size_t n = 0; n < replies.size(); ++n) {
        bits = std::max(bits, 1 + n * kCollisionSkewBits + replies[n].size() * kBitsPerByte);
    }
    Line line((bits + 1) * kSamplesPerBit, true);
    for (std::size_t n = 0; n < replies.size(); ++n) {
        Drive(line, replies[n], 1 + n * kCollisionSkewBits);
    }
    return Receive(line);
}

}  // namespace qh::sim
