#pragma once
// The JSON API's documents (docs/administrator.md shows them): a device, the
// line, both together, and a device's trend of the last hour.

#include <cstdint>
#include <string>
#include <vector>

#include "http/run_state.h"

namespace qh {

// Ages are counted to `nowMs` (UTC ms since the epoch).
std::string DeviceJson(const DeviceView& device, std::int64_t nowMs);
std::string LineJson(const LineView& line);
std::string RunJson(const RunView& run, std::int64_t nowMs);
std::string TrendJson(int address, const std::vector<TrendPoint>& trend);

}  // namespace qh
