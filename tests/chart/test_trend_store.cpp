// The trend's store: what it keeps of each poll, its bound (the oldest poll
// of any device goes first), the session's reduction that outlives the bound,
// and the polls a view gets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/trend_store.h"

namespace qh {
namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

TEST(TrendStore, KeepsEachPollOfEachDeviceWithNoneAsNaN) {
    TrendStore store;
    struct Poll {
        int device;
        std::optional<double> temperature;
        std::optional<double> humidity;
    };
    const Poll polls[] = {
        {3, 21.25, 40.5},
        {1, std::nullopt, std::nullopt},  // no reply
        {3, 21.5, std::nullopt},          // an invalid register
        {1, -5.75, 99.99},
        {1, 1e300, 50.0},                 // past a float: no point to draw
    };
    for (std::size_t i = 0; i < std::size(polls); ++i)
        store.Add(polls[i].device, kStart + std::int64_t(i) * 50, polls[i].temperature, polls[i].humidity);

    EXPECT_EQ(store.size(), std::size(polls));
    EXPECT_EQ(store.Devices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(*store.FirstMs(), kStart);
    EXPECT_EQ(*store.LastMs(), kStart + 200);
    const auto& one = store.Points(1);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_TRUE(std::isnan(one[0].temperature) && std::isnan(one[0].humidity));
    EXPECT_FLOAT_EQ(one[1].temperature, -5.75f);
    EXPECT_FLOAT_EQ(one[1].humidity, 99.99f);
    EXPECT_TRUE(std::isnan(one[2].temperature));
    EXPECT_FLOAT_EQ(one[2].humidity, 50.0f);
    const auto& three = store.Points(3);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[1].timeMs, kStart + 100);
    EXPECT_TRUE(std::isnan(three[1].humidity));
    EXPECT_TRUE(store.Points(2).empty());
    EXPECT_EQ(store.Overview(2), nullptr);
    EXPECT_EQ(store.Overview(3)->summary(kTemperature).count, 2);
}

TEST(TrendStore, PastItsBoundTheOldestPollOfAnyDeviceGoesFirst) {
    TrendStore store(5);
    // Device 1 polled at 0, 2, 4, ... s and device 2 at 1, 3, 5, ... s.
    for (int i = 0; i < 12; ++i) store.Add(1 + i % 2, kStart + i * 1000LL, 20.0 + i, 50.0);
    EXPECT_EQ(store.size(), 5u);
    EXPECT_EQ(store.Points(1).size() + store.Points(2).size(), 5u);
    EXPECT_EQ(*store.FirstMs(), kStart + 7000);
    EXPECT_EQ(*store.LastMs(), kStart + 11000);
    EXPECT_EQ(store.Points(1).front().timeMs, kStart + 8000);
    EXPECT_EQ(store.Points(2).front().timeMs, kStart + 7000);
    // The session's reduction still holds every poll.
    EXPECT_EQ(store.Overview(1)->samples(), 6);
    EXPECT_EQ(store.Overview(1)->summary(kTemperature).min, 20.0);
}

// Polls every second from 0 to 99 s.
struct ViewCase {
    const char* name;
    std::int64_t fromMs;  // from the first poll
    std::int64_t toMs;
    long samples;  // the view's polls and one either side, where there is one
};

const ViewCase kViews[] = {
    {"Middle", 10'000, 20'000, 13},
    {"BetweenTwoPolls", 10'500, 10'700, 2},  // both, for the line across the view
    {"Start", -5'000, 3'000, 5},
    {"End", 95'000, 200'000, 6},
    {"All", -1'000, 1'000'000, 100},
    {"BeforeEverything", -100'000, -50'000, 1},
    {"AfterEverything", 200'000, 300'000, 1},
};

TEST(TrendStore, AViewGetsItsPollsAndOneEitherSide) {
    TrendStore store;
    for (int s = 0; s < 100; ++s) store.Add(4, kStart + s * 1000LL, 20.0 + s, 50.0);
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        const PlotReducer view = store.Reduce(4, kStart + c.fromMs, kStart + c.toMs, 400);
        EXPECT_EQ(view.samples(), c.samples);
    }
    EXPECT_EQ(store.Reduce(9, kStart, kStart + 1000, 400).samples(), 0);
}

}  // namespace
}  // namespace qh
