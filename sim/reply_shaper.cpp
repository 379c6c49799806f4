#include "sim/reply_shaper.h"

#include <algorithm>

namespace qh::sim {

namespace {

bool IsNth(unsigned count, unsigned every) { return every != 0 && count % every == 0; }

}  // namespace

std::vector<std::vector<std::uint8_t>> SplitIntoPieces(std::span<const std::uint8_t> bytes, unsigned pieces) {
    const std::size_t runs = std::clamp<std::size_t>(pieces, 1, std::max<std::size_t>(bytes.size(), 1));
    std::vector<std::vector<std::uint8_t>> result;
    std::size_t at = 0;
    for (std::size_t i = 0; i < runs; ++i) {
        const std::size_t size = bytes.size() / runs + (i < bytes.size() % runs ? 1 : 0);
        result.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return result;
}

std::vector<Segment> ReplyShaper::Shape(std::vector<std::uint8_t> reply) {
    ++replies_;
    if (IsNth(replies_, settings_.dropEvery)) {
        return {};
    }
    if (IsNth(replies_, settings_.badCrcEvery) && reply.size() >= 2) {
        reply[reply.size() - 2] ^= 0xFF;  // low CRC byte: the CRC no longer matches
    }
    std::vector<Segment> segments;
    if (settings_.strayBytesBefore > 0) {
        std::uniform_int_distribution<std::size_t> pick(0, std::size(kStrayBytes) - 1);
        Segment stray;
        for (unsigned i = 0; i < settings_.strayBytesBefore; ++i) {
            stray.bytes.push_back(kStrayBytes[pick(random_)]);
        }
        segments.push_back(std::move(stray));
    }
    auto pieces = SplitIntoPieces(reply, settings_.pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        segments.push_back({std::move(pieces[i]), i == 0 ? std::chrono::milliseconds(0) : settings_.gap});
    }
    if (settings_.noiseBytes > 0) {
        std::uniform_int_distribution<int> byte(0, 255);
        Segment noise;
        for (unsigned i = 0; i < settings_.noiseBytes; ++i) {
            noise.bytes.push_back(static_cast<std::uint8_t>(byte(random_)));
        }
        segments.push_back(std::move(noise));
    }
    return segments;
}

}  // namespace qh::sim
