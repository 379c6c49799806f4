#pragma once
// The range of a poll's interval, for the command line and a gateway's
// configuration.

#include <cstdint>

namespace qh {

inline constexpr std::int64_t kShortestIntervalMs = 50;  // the window's cyclic range
inline constexpr std::int64_t kLongestIntervalMs = 60000;

}  // namespace qh
