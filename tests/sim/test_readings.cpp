#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/readings.h"

namespace qh::sim::test {
namespace {

class Drift : public ::testing::TestWithParam<std::uint32_t> {};

// Two hours in one-second steps: the values stay plausible and never jump.
TEST_P(Drift, StaysPlausibleAndMovesSlowly) {
    const DriftingClimate climate(GetParam());
    Readings previous = climate.At(0);
    int lowest = previous.temperature, highest = previous.temperature;
    for (int second = 1; second <= 7200; ++second) {
        const Readings now = climate.At(second);
        EXPECT_GE(now.temperature, 2300);
        EXPECT_LE(now.temperature, 2700);
        EXPECT_GE(now.humidity, 4000);
        EXPECT_LE(now.humidity, 6000);
        EXPECT_LE(std::abs(now.temperature - previous.temperature), 5) << "at " << second << " s";
        EXPECT_LE(std::abs(now.humidity - previous.humidity), 15) << "at " << second << " s";
        lowest = std::min(lowest, now.temperature);
        highest = std::max(highest, now.temperature);
        previous = now;
    }
    EXPECT_GE(highest - lowest, 100) << "the temperature should wander by a degree or more";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Drift, ::testing::Values(0u, 1u, 42u, 0xFFFFFFFFu));

TEST(Drift, TheSeedChoosesTheCourse) {
    const DriftingClimate a(1), again(1), b(2);
    EXPECT_EQ(a.At(123.4).temperature, again.At(123.4).temperature);
    EXPECT_EQ(a.At(123.4).humidity, again.At(123.4).humidity);
    EXPECT_TRUE(a.At(0).temperature != b.At(0).temperature || a.At(0).humidity != b.At(0).humidity);
}

}  // namespace
}  // namespace qh::sim::test
