#pragma once
// Cuts 8-byte request frames out of a byte stream. Bytes that do not start a
// frame with a valid CRC are dropped one at a time, so the stream falls back
// into step after garbage or a torn frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/sensor_model.h"

namespace qh::sim {

using RequestFrame = std::array<std::uint8_t, kRequestSize>;

class RequestExtractor {
public:
    void Feed(std::span<const std::uint8_t> bytes);
    // The next frame with a valid CRC, or nothing until more bytes arrive.
    std::optional<RequestFrame> Next();

    std::size_t Buffered() const { return buffer_.size(); }
    std::size_t Skipped() const { return skipped_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t skipped_ = 0;
};

}  // namespace qh::sim
