#pragma once
// What the line carries after one request that several sensors of a bus may
// answer (the read-address request): their replies collide
// (line_collision.h), or with a stagger they take turns, each whole, the
// next one the stagger after the one before ends. The faults count what
// collided as one reply, and each turn as a reply of its own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/reply_shaper.h"

namespace qh::sim {

// `replies` in the order of the bus, none empty; nothing on the line when there are none.
std::vector<Segment> RepliesOnLine(std::span<const std::vector<std::uint8_t>> replies,
                                   std::optional<std::chrono::milliseconds> stagger, ReplyShaper& shaper);

}  // namespace qh::sim
