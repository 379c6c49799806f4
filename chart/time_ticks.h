#pragma once
// Where the time axis of a chart gets its ticks: at steps a person would
// choose (1, 2, 5, 10, 15, 30 s or min; 1, 2, 3, 6, 12 h; days), on round
// times of the zone the chart is shown in. Pure C++.

#include <cstdint>
#include <vector>

namespace qh {

struct TimeTicks {
    std::int64_t stepMs = 0;
    std::vector<std::int64_t> ticksMs;  // ms since the epoch, UTC, ascending
};

// Ticks within [fromMs, toMs], at most maxTicks of them (at least 2 allowed);
// offsetSeconds: the zone's offset from UTC, so that ticks fall on round
// local times.
TimeTicks ChooseTimeTicks(std::int64_t fromMs, std::int64_t toMs, int offsetSeconds, int maxTicks);

}  // namespace qh
