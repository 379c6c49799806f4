// The poll's schedule on a virtual clock: when each poll starts, what
// deadline its exchange gets, and when the run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/measurement.h"
#include "engine/poll_schedule.h"

namespace qh {
namespace {

using std::chrono::milliseconds;

SteadyTime At(int ms) { return SteadyTime{} + milliseconds(ms); }

// "poll 0 until 100", "wait 200", "done": the steps as words.
std::string Words(const PollStep& step) {
    const auto ms = [](SteadyTime t) { return std::to_string(std::chrono::duration_cast<milliseconds>(t - SteadyTime{}).count()); };
    switch (step.what) {
    case PollStep::Do::Poll:
        return "poll " + std::to_string(step.device) + (step.notBefore ? " from " + ms(*step.notBefore) : "") +
               (step.deadline ? " until " + ms(*step.deadline) : "");
    case PollStep::Do::Wait: return "wait " + ms(step.until);
    case PollStep::Do::Done: return "done";
    }
    return "?";
}

// Each poll takes `pollMs[device]` from its request, which goes out once
// the line's pauses allow (the line opened at 0); waits end on time. The
// steps in order.
std::vector<std::string> Steps(PollPlan plan, std::vector<int> timeoutsMs, std::vector<int> pollMs,
                               LinePauses pauses = {}) {
    PollSchedule schedule(plan, timeoutsMs, pauses);
    schedule.LineOpened(At(0));
    std::vector<std::string> steps;
    int now = 0;
    PollStep step = schedule.Start(At(now));
    while (steps.size() < 50) {
        steps.push_back(Words(step));
        if (step.what == PollStep::Do::Done) break;
        if (step.what == PollStep::Do::Wait) {
            now = std::max(now, static_cast<int>(std::chrono::duration_cast<milliseconds>(step.until - SteadyTime{}).count()));
            step = schedule.Woke(At(now));
        } else {
            if (step.notBefore) now = std::max(now, static_cast<int>(std::chrono::duration_cast<milliseconds>(*step.notBefore - SteadyTime{}).count()));
            now += pollMs[step.device];
            step = schedule.PollEnded(At(now), At(now));
        }
    }
    return steps;
}

TEST(PollSchedule, RoundsOnTheIntervalAndTheirDeadlines) {
    struct Case {
        const char* name;
        PollPlan plan;
        std::vector<int> timeouts;
        std::vector<int> pollMs;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"one device: each poll ends when the next is due, the last has no end of its own",
         {100, 3, std::nullopt}, {118}, {30},
         {"poll 0 until 100", "wait 100", "poll 0 until 200", "wait 200", "poll 0", "done"}},
        {"a poll that runs over: the next starts late, not doubled", {100, 3, std::nullopt}, {118}, {130},
         {"poll 0 until 100", "wait 100", "poll 0 until 200", "wait 200", "poll 0", "done"}},
        {"a duration: no round starts at or after it, and the run lasts it out", {100, std::nullopt, 250}, {118}, {10},
         {"poll 0 until 100", "wait 100", "poll 0 until 200", "wait 200", "poll 0", "wait 250", "done"}},
        {"a duration of two intervals is two rounds and the whole time", {2000, std::nullopt, 4000}, {118}, {10},
         {"poll 0 until 2000", "wait 2000", "poll 0", "wait 4000", "done"}},
        {"two minutes at one a minute", {60000, std::nullopt, 120000}, {118}, {10},
         {"poll 0 until 60000", "wait 60000", "poll 0", "wait 120000", "done"}},
        {"a last poll that ends past the duration ends the run at once", {100, std::nullopt, 250}, {118}, {60},
         {"poll 0 until 100", "wait 100", "poll 0 until 200", "wait 200", "poll 0", "done"}},
        {"a count reached first ends the run at once", {100, 2, 1000}, {118}, {10},
         {"poll 0 until 100", "wait 100", "poll 0", "done"}},
        {"a bus: each device gets at least its own timeout, and a round that runs over delays the next",
         {100, 3, std::nullopt}, {50, 80}, {90, 80},
         {"poll 0 until 100", "poll 1 until 170", "wait 100", "poll 0 until 220", "poll 1 until 340", "wait 200",
          "poll 0", "poll 1", "done"}},
        {"nothing to do", {100, 0, std::nullopt}, {118}, {10}, {"done"}},
        {"a zero duration", {100, std::nullopt, 0}, {118}, {10}, {"done"}},
        {"no devices", {100, 5, std::nullopt}, {}, {}, {"done"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Steps(c.plan, c.timeouts, c.pollMs), c.steps) << c.name;
}

// The gap and the settle time hold a request; the device's time to answer
// runs from the request, and a round that runs over still makes the next late.
TEST(PollSchedule, TheLinesPausesHoldEachRequest) {
    struct Case {
        const char* name;
        PollPlan plan;
        std::vector<int> timeouts;
        std::vector<int> pollMs;
        LinePauses pauses;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"a bus: the gap between the devices, each timeout from its held request", {100, 3, std::nullopt}, {80, 80},
         {60, 60}, {30, 0},
         {"poll 0 until 100", "poll 1 from 90 until 170", "wait 100", "poll 0 from 180 until 260",
          "poll 1 from 270 until 350", "wait 200", "poll 0 from 360", "poll 1 from 450", "done"}},
        {"one device: held by the gap, its reply still due by the next round", {100, 3, std::nullopt}, {118}, {70},
         {50, 0}, {"poll 0 until 100", "wait 100", "poll 0 from 120 until 200", "wait 200", "poll 0 from 240", "done"}},
        {"a gap the poll leaves behind holds nothing", {100, 2, std::nullopt}, {118}, {10}, {50, 0},
         {"poll 0 until 100", "wait 100", "poll 0", "done"}},
        {"the settle time: the rounds run from its end", {100, 2, std::nullopt}, {118}, {10}, {0, 250},
         {"poll 0 from 250 until 350", "wait 350", "poll 0", "done"}},
        {"a settle time on a bus, then the gap", {100, 1, std::nullopt}, {50, 50}, {10, 10}, {20, 250},
         {"poll 0 from 250", "poll 1 from 280", "done"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Steps(c.plan, c.timeouts, c.pollMs, c.pauses), c.steps) << c.name;
}

// Settled again after a reconnect for longer than the interval: the request
// and those of the rounds behind it each get their time to answer.
TEST(PollSchedule, ARequestThatGoesOutOnceTheNextRoundIsDueGetsItsTimeout) {
    PollSchedule schedule({100, 6, std::nullopt}, {118}, {0, 300});
    EXPECT_EQ(Words(schedule.Start(At(0))), "poll 0 until 100");
    EXPECT_EQ(Words(schedule.PollEnded(At(10))), "wait 100");
    schedule.LineOpened(At(90));
    EXPECT_EQ(Words(schedule.Woke(At(100))), "poll 0 from 390 until 508");
    EXPECT_EQ(Words(schedule.PollEnded(At(400))), "wait 200");
    EXPECT_EQ(schedule.RoundLateMs(), 200);
    EXPECT_EQ(Words(schedule.Woke(At(400))), "poll 0 until 518");
    EXPECT_EQ(Words(schedule.PollEnded(At(410))), "wait 300");
    EXPECT_EQ(Words(schedule.Woke(At(410))), "poll 0 until 528");
    EXPECT_EQ(Words(schedule.PollEnded(At(420))), "wait 400");
    EXPECT_EQ(Words(schedule.Woke(At(420))), "poll 0 until 500") << "on time again";
}

TEST(ShortestIntervalMs, TheWireTimeOfEveryRequestAndReplyWithTheSilencesBetweenFrames) {
    std::vector<Frame> bus;
    for (int address = 1; address <= 32; ++address) bus.push_back(MeasurementFrame(static_cast<std::uint8_t>(address), {}));
    // 8 + 9 bytes of 10 bits and two silences of 35 bits: 240 bits a device.
    EXPECT_EQ(ShortestIntervalMs(bus, 19200), 400);
    EXPECT_EQ(ShortestIntervalMs(bus, 9600), 800);
    EXPECT_EQ(ShortestIntervalMs(std::span(bus).first(1), 9600), 25);
    // One register: a 7-byte reply, 220 bits, 22.9 ms rounded up.
    EXPECT_EQ(ShortestIntervalMs(std::vector<Frame>{MeasurementFrame(1, {0, 1, "0", "0"})}, 9600), 23);
    EXPECT_EQ(ShortestIntervalMs(std::span(bus).first(1), 115200), 3);
    // A gap before each request of a round.
    EXPECT_EQ(ShortestIntervalMs(bus, 19200, 0), 400);
    EXPECT_EQ(ShortestIntervalMs(bus, 19200, 10), 400 + 32 * 10);
    EXPECT_EQ(ShortestIntervalMs(std::span(bus).first(1), 9600, 1000), 1025);
}

// A round that ends after the next is due: that one starts late by as much,
// and says so; on time again, it says nothing.
TEST(PollSchedule, ARoundThatRunsOverMakesTheNextLateByWhatItRanOver) {
    PollSchedule schedule({100, 4, std::nullopt}, {50, 50});
    const int pollMs[][2] = {{30, 30}, {60, 70}, {20, 20}, {10, 10}};  // round 1 ends at 230, 30 ms after 200
    const std::int64_t late[] = {0, 0, 30, 0};
    int now = 0;
    PollStep step = schedule.Start(At(now));
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(schedule.RoundLateMs(), late[round]) << "round " << round;
        for (int device = 0; device < 2; ++device) {
            ASSERT_EQ(step.what, PollStep::Do::Poll);
            now += pollMs[round][device];
            step = schedule.PollEnded(At(now));
        }
        if (step.what == PollStep::Do::Wait) {
            now = std::max(now, static_cast<int>(std::chrono::duration_cast<milliseconds>(step.until - SteadyTime{}).count()));
            step = schedule.Woke(At(now));
        }
    }
    EXPECT_EQ(step.what, PollStep::Do::Done);
}

}  // namespace
}  // namespace qh
