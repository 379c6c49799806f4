// The time axis: ticks at steps a person would choose, on round local
// times; and the times --from and --to accept.
#include <gtest/gtest.h>

#include "chart/time_arg.h"
#include "chart/time_ticks.h"

namespace qh {
namespace {

constexpr std::int64_t kS = 1000;
constexpr std::int64_t kMin = 60 * kS;
constexpr std::int64_t kH = 60 * kMin;
constexpr std::int64_t kDay = 24 * kH;
// Exactly 20803 days after 1970 began, so adding whole hours or minutes to it gives round UTC
// times.
constexpr std::int64_t k20261216 = 1797379200000;  // 2026-12-16T00:00:00Z

TEST(TimeTicks, StepsAPersonWouldChoose)
{
    // The step must leave no more ticks than fit. Two hours with room for 10 would need 13 ticks
    // at 10 minutes but only 9 at 15, counting both 08:30 and 10:30.
    struct Case {
        const char* name;
        std::int64_t from;
        std::int64_t to;
        int offsetSeconds;
        int maxTicks;
        std::int64_t step;
        // -1 leaves the first tick unchecked, so a case can't expect one before 1970.
        std::int64_t firstTick;
        // 0 leaves the number of ticks unchecked; the general bound below still applies.
        std::size_t count;
    } cases[] = {
        {"two hours from 08:30", k20261216 + 8 * kH + 30 * kMin, k20261216 + 10 * kH + 30 * kMin, 0, 10,
         15 * kMin, k20261216 + 8 * kH + 30 * kMin, 9},
        {"starts off the round time", k20261216 + 8 * kH + 31 * kMin + 7 * kS, k20261216 + 10 * kH + 31 * kMin, 0, 10,
         15 * kMin, k20261216 + 8 * kH + 45 * kMin, 8},
        {"ninety seconds", k20261216, k20261216 + 90 * kS, 0, 8, 15 * kS, k20261216, 7},
        {"two seconds of 50 ms polls", k20261216 + 123, k20261216 + 2123, 0, 10, 500, k20261216 + 500, 4},
        {"a day", k20261216, k20261216 + kDay, 0, 10, 3 * kH, k20261216, 9},
        {"a week", k20261216, k20261216 + 7 * kDay, 0, 10, kDay, k20261216, 8},
        {"a year", k20261216, k20261216 + 365 * kDay, 0, 10, 56 * kDay, -1, 0},
        // A row from a clock gone wrong: still a handful of ticks.
        {"year 1 to 9999", -62135596800000, 253402300799000, 0, 10, 2000 * 364 * kDay, -1, 0},
        // UTC+01:00: local midnight is 23:00 UTC, and ticks fall on local hours.
        {"local hours east of UTC", k20261216 - 2 * kH, k20261216 + 10 * kH, 3600, 10, 2 * kH, k20261216 - kH, 6},
        // UTC+05:30: a 1 h step starts on the local hour, half past in UTC.
        {"half-hour zone", k20261216, k20261216 + 5 * kH, 19800, 8, kH, k20261216 + 30 * kMin, 5},
        {"at least two even when nothing fits", k20261216, k20261216 + kH, 0, 0, kH, k20261216, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeTicks ticks = ChooseTimeTicks(c.from, c.to, c.offsetSeconds, c.maxTicks);
        EXPECT_EQ(ticks.stepMs, c.step);
        // Fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(ticks.ticksMs.empty());
        if (c.firstTick >= 0) {
            EXPECT_EQ(ticks.ticksMs.front(), c.firstTick);
        }
        if (c.count) {
            EXPECT_EQ(ticks.ticksMs.size(), c.count);
        }
        // A maxTicks under 2 counts as 2, so the last case, which asks for 0, may have up to 3
        // ticks and has 2.
        EXPECT_LE(int(ticks.ticksMs.size()), std::max(c.maxTicks, 2) + 1);
        for (const std::int64_t t : ticks.ticksMs) {
            EXPECT_GE(t, c.from);
            EXPECT_LE(t, c.to);
            // Steps longer than a day need only fall on local midnight, hence the cap at kDay. In
            // the half-hour zone the first tick, 00:30 UTC, plus 19800 s is 06:00 local, a whole
            // multiple of the 1 h step. The remainder is also 0 for round times before 1970, where
            // t is negative.
            EXPECT_EQ((t + c.offsetSeconds * kS) % std::min(ticks.stepMs, kDay), 0) << "not round in local time";
        }
    }
}

TEST(TimeArg, AbsoluteAsInTheLogOrRelativeToItsEnd)
{
    // For a relative time, ms is a negative distance, and the minus covers all its parts: -1h30m
    // is -(60 + 30) minutes. With -0s the distance is 0, and only the flag tells it from the
    // absolute start of 1970.
    struct Case {
        const char* text;
        std::int64_t ms;
        bool relative;
    } cases[] = {
        {"2026-12-16T08:30:00.050Z", k20261216 + 8 * kH + 30 * kMin + 50, false},
        {"2026-12-16T09:30:00+01:00", k20261216 + 8 * kH + 30 * kMin, false},
        {"-2h", -2 * kH, true},
        {"-90m", -90 * kMin, true},
        {"-45s", -45 * kS, true},
        {"-1d", -kDay, true},
        {"-1h30m", -90 * kMin, true},
        {"-0s", 0, true},
    };
    for (const Case& c : cases) {
        const auto arg = ParseTimeArg(c.text);
        ASSERT_TRUE(arg) << c.text;
        EXPECT_EQ(arg->ms, c.ms) << c.text;
        EXPECT_EQ(arg->relative, c.relative) << c.text;
    }
    // At() adds its argument to a relative time and leaves an absolute one as it is, which is why
    // 0 will do on the next line.
    EXPECT_EQ(ParseTimeArg("-2h")->At(k20261216), k20261216 - 2 * kH);
    EXPECT_EQ(ParseTimeArg("2026-12-16T00:00:00Z")->At(0), k20261216);
}

TEST(TimeArg, RefusesWhatIsNeitherForm)
{
    // The last two are well formed but too large. The seconds don't fit in 64 bits; 40000 days,
    // about 109 years, would fit even as milliseconds, so a limit on the distance itself must
    // refuse them.
    for (const char* text : {"", "-", "2h", "+2h", "-2", "-h", "-2x", "-2h-", "-1.5h", "- 2h", "-2H", "yesterday",
                             "08:30", "2026-12-16", "-99999999999999999999s", "-40000d"})
        EXPECT_FALSE(ParseTimeArg(text).has_value()) << text;
}

}  // namespace
}  // namespace qh
