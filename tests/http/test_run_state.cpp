// The run's state as the listener shows it: the last poll and reading,
// counts, availability by MQTT's rule, the round trip's histogram, the
// hour's trend in bounded memory, the line up or down and the run ready or
// not, a reload's new devices, and the events a stream waits for.
#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include "http/event_stream.h"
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

// A reload that moves the listener stops the old one while the new one
// serves: the old one's streams end, the new one's go on with the run.
TEST(RunState, AListenersOwnEndEndsOnlyItsOwnReaders) {
    RunState state("/dev/ttyUSB0", {{1, ""}});
    std::atomic<bool> oldEnded{false};
    std::atomic<bool> newEnded{false};
    const std::uint64_t seen = state.LastEvent();
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        oldEnded = true;
        state.WakeReaders();
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(state.WaitForEvents(seen, before + 10s, &oldEnded).closed);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "woken, not left to its deadline";
    stopper.join();

    state.Record(Answered(1, 1000, 20, 50));
    const RunState::Events news = state.WaitForEvents(seen, std::chrono::steady_clock::now() + 5s, &newEnded);
    EXPECT_FALSE(news.closed);
    EXPECT_EQ(news.events.size(), 1u);
    EXPECT_TRUE(state.WaitForEvents(seen, std::chrono::steady_clock::now(), &oldEnded).closed);
}

TEST(RunState, TheLineIsUpWhenSomeDeviceRepliedInTheLatestRound) {
    using O = ReplyOutcome;
    struct Case {
        O outcome;
        bool open;
        bool up;
    };
    const Case cases[] = {
        {O::Answered, true, true},    {O::Timeout, true, false},     {O::BadCrc, true, true},
        {O::OtherDevice, true, true}, {O::Exception, true, true},    {O::ShortReply, true, true},
        {O::BadReply, true, true},    {O::PortError, false, false},
    };
    static_assert(std::size(cases) == kOutcomeCount, "every outcome");
    for (const Case& c : cases) {
        RunState state("COM3", {{1, ""}, {5, ""}});
        state.Record(Missed(1, 1000, c.outcome));
        state.Record(Missed(5, 1100, ReplyOutcome::PortError));
        EXPECT_FALSE(state.View().line.up) << "not before the round ends: " << OutcomeName(c.outcome);
        state.RoundEnded({});
        const LineView line = state.View().line;
        EXPECT_EQ(line.open, c.open) << OutcomeName(c.outcome);
        EXPECT_EQ(line.up, c.up) << OutcomeName(c.outcome);
    }
}

TEST(RunState, ReadyOnceTheFirstRoundIsDoneAndWhileTheLineIsOpen) {
    using O = ReplyOutcome;
    struct Round {
        std::vector<O> outcomes;  // of devices 1 and 5; the round ends after both
        bool ready;
        const char* reason;
        bool up;
    };
    const char* const down = "the line is down: no poll of the latest round reached tcp://10.0.0.5:4001";
    const Round rounds[] = {
        {{O::Answered, O::Timeout}, true, "", true},
        {{O::Timeout, O::Timeout}, true, "", false},  // every device silent: the line is open, not up
        {{O::PortError, O::PortError}, false, down, false},
        {{O::PortError, O::BadCrc}, true, "", true},  // connected again within the round
        {{O::Answered, O::PortError}, true, "", true},
        {{O::PortError, O::PortError}, false, down, false},
        {{O::Answered, O::Answered}, true, "", true},
    };
    RunState state("tcp://10.0.0.5:4001", {{1, ""}, {5, ""}});
    Readiness readiness = state.Ready();
    EXPECT_FALSE(readiness.ready);
    EXPECT_EQ(readiness.reason, "the first round is not done");
    state.Record(Answered(1, 500, 20, 50));
    EXPECT_EQ(state.Ready().reason, "the first round is not done") << "a poll is not a round";

    std::int64_t time = 1000;
    for (const Round& round : rounds) {
        state.Record(Missed(1, time += 1000, round.outcomes[0]));
        state.Record(Missed(5, time += 1000, round.outcomes[1]));
        state.RoundEnded({});
        readiness = state.Ready();
        const std::string shown = std::string(OutcomeName(round.outcomes[0])) + ", " + std::string(OutcomeName(round.outcomes[1]));
        EXPECT_EQ(readiness.ready, round.ready) << shown;
        EXPECT_EQ(readiness.reason, round.reason) << shown;
        EXPECT_EQ(state.View().line.up, round.up) << shown;
    }
}

TEST(RunState, AReloadKeepsRenamesRemovesAndAddsDevicesInItsOrder) {
    RunState state("COM3", {{1, "Cold room"}, {5, ""}, {7, "Attic"}});
    state.Record(Answered(1, 1000, 21, 40));
    state.Record(Answered(5, 1100, 22, 41));
    state.Record(Missed(5, 2100));
    state.Record(Answered(7, 1200, 23, 42));
    state.RoundEnded({});
    const std::uint64_t before = state.LastEvent();

    state.Reconfigure({{5, "Hall"}, {9, "Cellar"}, {1, "Cold room"}, {9, "again"}}, kDefaultOfflineAfter);

    const RunView view = state.View();
    ASSERT_EQ(view.devices.size(), 3u) << "an address given twice is one device";
    EXPECT_EQ(view.devices[0].address, 5);
    EXPECT_EQ(view.devices[0].name, "Hall") << "a kept device takes its new name";
    EXPECT_EQ(view.devices[0].temperature, 22) << "and keeps its figures";
    EXPECT_EQ(view.devices[0].lastOutcome, ReplyOutcome::Timeout);
    EXPECT_EQ(view.devices[0].polls[static_cast<std::size_t>(ReplyOutcome::Answered)], 1);
    EXPECT_EQ(view.devices[0].roundTrip.count, 1);
    EXPECT_EQ(state.Trend(5)->size(), 1u) << "and its trend";
    EXPECT_EQ(view.devices[1].address, 9);
    EXPECT_EQ(view.devices[1].name, "Cellar");
    EXPECT_FALSE(view.devices[1].lastPollMs) << "a new device starts with nothing";
    EXPECT_TRUE(view.devices[1].available);
    EXPECT_TRUE(state.Trend(9)->empty());
    EXPECT_EQ(view.devices[2].address, 1);
    EXPECT_EQ(view.devices[2].temperature, 21);
    EXPECT_FALSE(state.Device(7)) << "a removed device is gone";
    EXPECT_FALSE(state.Trend(7));
    EXPECT_EQ(view.line.rounds, 1) << "the line's figures stay";

    const RunState::Events news = state.WaitForEvents(before, std::chrono::steady_clock::now());
    ASSERT_EQ(news.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DevicesChanged>(news.events[0]));

    state.Reconfigure({}, kDefaultOfflineAfter);
    EXPECT_TRUE(state.View().devices.empty());
}

TEST(RunState, AReloadsOfflineAfterCountsTheMissesSoFar) {
    struct Case {
        int misses;
        int before;  // offline_after before the reload, and after
        int after;
        bool available;
    };
    const Case cases[] = {
        {2, 3, 2, false}, {2, 3, 5, true}, {4, 3, 5, true}, {5, 3, 5, false}, {0, 3, 1, true}, {1500, 1000, 1, false},
    };
    for (const Case& c : cases) {
        RunState state("COM3", {{1, ""}}, c.before);
        state.Record(Answered(1, 1000, 20, 50));
        for (int i = 0; i < c.misses; ++i) state.Record(Missed(1, 2000 + i));
        state.Reconfigure({{1, ""}}, c.after);
        EXPECT_EQ(state.Device(1)->available, c.available) << c.misses << " misses, " << c.before << " -> " << c.after;
        state.Record(Answered(1, 9000, 20, 50));
        EXPECT_TRUE(state.Device(1)->available);
    }
    RunState state("COM3", {{1, ""}}, 5);
    state.Reconfigure({{1, ""}, {2, ""}}, 2);
    state.Record(Missed(2, 1000));
    state.Record(Missed(2, 2000));
    EXPECT_FALSE(state.Device(2)->available) << "a new device follows the new count";
}

TEST(RunState, AReloadIsRememberedWhenItWasTaken) {
    RunState state("COM3", {{1, ""}});
    EXPECT_TRUE(state.View().reload.lastSuccessful) << "the start counts as taken";
    EXPECT_FALSE(state.View().reload.lastSuccessMs);
    state.ConfigReloaded(false, 1000);
    EXPECT_FALSE(state.View().reload.lastSuccessful);
    EXPECT_FALSE(state.View().reload.lastSuccessMs);
    state.ConfigReloaded(true, 2000);
    EXPECT_TRUE(state.View().reload.lastSuccessful);
    EXPECT_EQ(state.View().reload.lastSuccessMs, 2000);
    state.ConfigReloaded(false, 3000);
    EXPECT_FALSE(state.View().reload.lastSuccessful);
    EXPECT_EQ(state.View().reload.lastSuccessMs, 2000) << "the last one taken stays";
}

TEST(EventStream, ANewSetOfDevicesIsSentAsASnapshot) {
    RunState state("COM3", {{1, "Cold room"}, {5, ""}});
    EventStream stream(state, 50ms, [] { return std::int64_t{2000}; });
    const std::optional<std::string> first = stream.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rfind("event: snapshot\ndata: {\"line\":", 0), 0u) << *first;

    state.Record(Answered(1, 1000, 21, 40));
    state.Reconfigure({{5, "Hall"}, {9, ""}}, kDefaultOfflineAfter);
    state.Record(Answered(9, 1500, 22, 41));
    const std::optional<std::string> news = stream.Next();
    ASSERT_TRUE(news);
    const std::size_t reading = news->find("event: reading\ndata: {\"address\":1,");
    const std::size_t snapshot = news->find("event: snapshot\ndata: ");
    ASSERT_NE(reading, std::string::npos) << *news;
    ASSERT_NE(snapshot, std::string::npos) << *news;
    EXPECT_LT(reading, snapshot) << "in the order they happened";
    const std::string after = news->substr(snapshot);
    EXPECT_NE(after.find("\"devices\":[{\"address\":5,\"name\":\"Hall\""), std::string::npos) << after;
    EXPECT_NE(after.find("},{\"address\":9,"), std::string::npos) << after;
    EXPECT_EQ(after.find("\"address\":1,"), std::string::npos) << "the removed device is not in it: " << after;
    EXPECT_NE(after.find("\"temperature\":22"), std::string::npos) << "what came after is in the snapshot";
    EXPECT_EQ(after.find("event: reading"), std::string::npos) << "and not sent again";

    EXPECT_EQ(stream.Next(), ": keep-alive\n\n") << "nothing after the snapshot is left to send";
}

}  // namespace
}  // namespace qh
