#include "chart/time_ticks.h"

#include <algorithm>
#include <array>

namespace qh {

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

constexpr std::array<std::int64_t, 28> kSteps{
    100, 200, 500,
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour,
    kDay, 2 * kDay, 7 * kDay, 14 * kDay, 28 * kDay, 56 * kDay, 182 * kDay, 364 * kDay,
};

// The first multiple of step at or after value (floor division for negatives).
std::int64_t CeilTo(std::int64_t value, std::int64_t step)
{
    std::int64_t q = value / step;
    if (q * step < value)
        ++q;
    return q * step;
}

}  // namespace

TimeTicks ChooseTimeTicks(std::int64_t fromMs, std::int64_t toMs, int offsetSeconds, int maxTicks)
{
    maxTicks = std::max(maxTicks, 2);
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    const std::int64_t offset = std::int64_t(offsetSeconds) * kSecond;
    const std::int64_t span = toMs - fromMs;

    TimeTicks ticks;
    ticks.stepMs = 0;
    for (const std::int64_t step : kSteps) {
        if (span / step + 1 <= maxTicks) {
            ticks.stepMs = step;
            break;
        }
    }
    // Years in steps of 2, 5, 10, 20, 50, ...: a clock gone wrong can put
    // rows centuries apart.
    for (std::int64_t decade = 1; ticks.stepMs == 0 && decade <= 1'000'000; decade *= 10) {
        for (const std::int64_t years : {2 * decade, 5 * decade, 10 * decade}) {
            const std::int64_t step = years * 364 * kDay;
            if (span / step + 1 <= maxTicks) {
                ticks.stepMs = step;
                break;
            }
        }
    }
    if (ticks.stepMs == 0)
        ticks.stepMs = std::max<std::int64_t>(span, 1);
    // Round in local time: a tick at 00:00 local is offset before 00:00 UTC.
    for (std::int64_t local = CeilTo(fromMs + offset, ticks.stepMs); local - offset <= toMs;
         local += ticks.stepMs)
        ticks.ticksMs.push_back(local - offset);
    return ticks;
}

}  // namespace qh
