// The run's state as the listener shows it: the last poll and reading,
// counts, availability by MQTT's rule, the round trip's histogram, the
// hour's trend in bounded memory, and the events a stream waits for.
#include <gtest/gtest.h>

#include <thread>

#include "http/run_state.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

PolledReading Answered(int device, std::int64_t timeMs, double temperature, double humidity, double roundTripMs = 12) {
    PolledReading reading;
    reading.timeMs = timeMs;
    reading.device = device;
    reading.outcome = ReplyOutcome::Answered;
    reading.temperature = temperature;
    reading.humidity = humidity;
    reading.roundTripMs = roundTripMs;
    return reading;
}

PolledReading Missed(int device, std::int64_t timeMs, ReplyOutcome outcome = ReplyOutcome::Timeout) {
    PolledReading reading;
    reading.timeMs = timeMs;
    reading.device = device;
    reading.outcome = outcome;
    return reading;
}

TEST(RunState, KeepsTheLastPollAndTheLastReadingApart) {
    RunState state("COM3", {{1, "Cold room"}, {5, ""}});
    state.Record(Answered(1, 1000, 21.5, 40.25, 12.3));
    state.Record(Missed(1, 2000, ReplyOutcome::BadCrc));
    const std::optional<DeviceView> device = state.Device(1);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, "Cold room");
    EXPECT_EQ(device->lastPollMs, 2000);
    EXPECT_EQ(device->lastOutcome, ReplyOutcome::BadCrc);
    EXPECT_FALSE(device->lastRoundTripMs);
    EXPECT_EQ(device->readingMs, 1000) << "the reading stays until a poll gives another";
    EXPECT_EQ(device->temperature, 21.5);
    EXPECT_EQ(device->humidity, 40.25);
    EXPECT_EQ(device->polls[static_cast<std::size_t>(ReplyOutcome::Answered)], 1);
    EXPECT_EQ(device->polls[static_cast<std::size_t>(ReplyOutcome::BadCrc)], 1);

    const RunView view = state.View();
    ASSERT_EQ(view.devices.size(), 2u) << "every configured device, polled or not";
    EXPECT_EQ(view.devices[1].address, 5);
    EXPECT_FALSE(view.devices[1].lastPollMs);
    EXPECT_FALSE(state.Device(7)) << "an address not on the line";
}

TEST(RunState, AvailabilityFollowsTheMissesInARow) {
    RunState state("COM3", {{1, ""}}, 3);
    struct Step {
        bool answered;
        bool available;
    };
    const Step steps[] = {{false, true}, {false, true}, {false, false}, {false, false}, {true, true}, {false, true}};
    std::int64_t time = 0;
    for (const Step& step : steps) {
        state.Record(step.answered ? Answered(1, time += 1000, 20, 50) : Missed(1, time += 1000));
        EXPECT_EQ(state.Device(1)->available, step.available) << "after poll at " << time;
    }
}

TEST(RunState, RoundTripsFallIntoTheirBucketsAndTheSum) {
    RunState state("COM3", {{1, ""}});
    for (const double ms : {5.0, 5.1, 20.0, 2500.0}) state.Record(Answered(1, 1000, 20, 50, ms));
    state.Record(Missed(1, 2000));  // no round trip
    const RoundTripHistogram histogram = state.Device(1)->roundTrip;
    EXPECT_EQ(histogram.count, 4);
    EXPECT_DOUBLE_EQ(histogram.sumSeconds, 2.5301);
    EXPECT_EQ(histogram.buckets[0], 1) << "5 ms is within le=0.005";
    EXPECT_EQ(histogram.buckets[1], 1);
    EXPECT_EQ(histogram.buckets[2], 1) << "20 ms is within le=0.02";
    std::int64_t inBuckets = 0;
    for (const std::int64_t each : histogram.buckets) inBuckets += each;
    EXPECT_EQ(inBuckets, 3) << "2.5 s is only in +Inf";
}

TEST(RunState, TheTrendKeepsAnHourInAtMost360Points) {
    RunState state("COM3", {{1, ""}});
    const std::int64_t start = 1'766'040'000'000;
    // Two hours of polls every 2 s: far more than it keeps.
    for (std::int64_t t = 0; t < 2 * 3600 * 1000; t += 2000) state.Record(Answered(1, start + t, 20 + t / 1e6, 50));
    const std::vector<TrendPoint> trend = *state.Trend(1);
    ASSERT_LE(trend.size(), kTrendPoints);
    EXPECT_GE(trend.size(), kTrendPoints - 1);
    EXPECT_GT(trend.front().timeMs, trend.back().timeMs - kTrendSpanMs) << "nothing older than an hour";
    for (std::size_t i = 1; i < trend.size(); ++i) EXPECT_GT(trend[i].timeMs, trend[i - 1].timeMs) << "oldest first";
    EXPECT_EQ(trend.back().timeMs, start + 2 * 3600 * 1000 - 2000) << "the latest poll is the last point";
}

TEST(RunState, AMissInATrendStepDoesNotHideItsReading) {
    std::deque<TrendPoint> trend;
    AddToTrend(trend, Answered(1, 10'000, 21, 40));
    AddToTrend(trend, Missed(1, 12'000));
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_EQ(trend.back().temperature, 21);
    AddToTrend(trend, Missed(1, 20'000));  // the next step: a gap the chart shows
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_FALSE(trend.back().temperature);
    AddToTrend(trend, Answered(1, 25'000, 22, 41));
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend.back().temperature, 22);
    AddToTrend(trend, Answered(1, 5'000, 19, 39));  // a clock set back: not put before newer points
    EXPECT_EQ(trend.size(), 2u);
}

TEST(RunState, RoundsLateRoundsAndTheOutputsFiguresAreTheLines) {
    RunState state("tcp://10.0.0.5:4001", {{1, ""}});
    PolledReading late = Answered(1, 1000, 20, 50);
    late.roundLate = true;
    state.Record(late);
    state.RoundEnded({3, 1, 0, std::nullopt});
    state.CountReconnect();
    const LineView line = state.View().line;
    EXPECT_EQ(line.port, "tcp://10.0.0.5:4001");
    EXPECT_EQ(line.rounds, 1);
    EXPECT_EQ(line.lateRounds, 1);
    EXPECT_EQ(line.reconnects, 1);
    EXPECT_EQ(line.outputs.mqttQueue, 3);
    EXPECT_FALSE(line.outputs.csvWriteFailures);
}

TEST(RunState, AWaitingReaderWakesOnNewsAndOnClose) {
    RunState state("COM3", {{1, ""}}, kDefaultOfflineAfter, 4);
    const std::uint64_t seen = state.LastEvent();
    EXPECT_TRUE(state.WaitForEvents(seen, std::chrono::steady_clock::now() + 10ms).events.empty()) << "the deadline";

    std::thread poller([&state] {
        std::this_thread::sleep_for(50ms);
        state.Record(Answered(1, 1000, 20, 50));
        state.RoundEnded({});
    });
    RunState::Events news;
    for (std::uint64_t after = seen; news.last < seen + 2;) {
        news = state.WaitForEvents(after, std::chrono::steady_clock::now() + 5s);
        ASSERT_FALSE(news.events.empty()) << "woken by the poll, long before the deadline";
        after = news.last;
    }
    poller.join();

    for (int i = 0; i < 10; ++i) state.Record(Answered(1, 2000 + i, 20, 50));
    EXPECT_TRUE(state.WaitForEvents(news.last, std::chrono::steady_clock::now()).resync)
        << "a reader further behind than the kept events starts again";
    const RunState::Events recent = state.WaitForEvents(state.LastEvent() - 4, std::chrono::steady_clock::now());
    EXPECT_EQ(recent.events.size(), 4u);

    std::thread closer([&state] {
        std::this_thread::sleep_for(50ms);
        state.Close();
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(state.WaitForEvents(state.LastEvent(), before + 10s).closed);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    closer.join();
}

}  // namespace
}  // namespace qh
