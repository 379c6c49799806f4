// The quiet a line's devices need, on a virtual clock: when the next request
// may go out (the gap after an exchange, the settle time after opening), the
// exchange that holds its request and keeps its retries apart, the poll that
// runs the gap from the exchange's own end, and the interval rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/line_pace.h"
#include "engine/poll_engine.h"
#include "tests/engine/exchange_player.h"

namespace qh {
namespace {

using namespace qh::test;
using std::chrono::milliseconds;

SteadyTime At(int ms) { return SteadyTime{} + milliseconds(ms); }
std::optional<double> MsOf(std::optional<SteadyTime> at) {
    if (!at) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*at - SteadyTime{}).count();
}

const Frame kQuery = Sealed(MeasurementQueryContent(1, 3, 0, 2));
const Bytes kReply = WithCrc({0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94});
const Bytes kException = WithCrc({0x01, 0x83, 0x02});

TEST(LinePace, TheNextRequestWaitsForTheGapAndTheSettleTime) {
    struct Event {
        enum { Opened, Ended, EndedWithoutSend } what;
        int atMs;
    };
    struct Case {
        const char* name;
        LinePauses pauses;
        std::vector<Event> events;
        int nowMs;
        std::optional<int> notBeforeMs;
    };
    const Case cases[] = {
        {"no pauses: never held", {0, 0}, {{Event::Opened, 0}, {Event::Ended, 40}}, 40, std::nullopt},
        {"nothing happened yet", {50, 200}, {}, 0, std::nullopt},
        {"the settle time after opening", {0, 200}, {{Event::Opened, 10}}, 10, 210},
        {"the settle time has passed", {0, 200}, {{Event::Opened, 10}}, 210, std::nullopt},
        {"the gap after an exchange", {50, 0}, {{Event::Ended, 100}}, 120, 150},
        {"the gap has passed", {50, 0}, {{Event::Ended, 100}}, 150, std::nullopt},
        {"the later of the two", {50, 200}, {{Event::Opened, 0}, {Event::Ended, 180}}, 180, 230},
        {"settled again after a reconnect", {50, 300}, {{Event::Opened, 0}, {Event::Ended, 400}, {Event::Opened, 420}}, 450,
         720},
        {"an exchange that sent nothing moves nothing", {50, 0}, {{Event::Ended, 100}, {Event::EndedWithoutSend, 0}}, 110,
         150},
    };
    for (const Case& c : cases) {
        LinePace pace(c.pauses);
        for (const Event& event : c.events) {
            if (event.what == Event::Opened) pace.Opened(At(event.atMs));
            if (event.what == Event::Ended) pace.Ended(At(event.atMs));
            if (event.what == Event::EndedWithoutSend) pace.Ended(std::nullopt);
        }
        const std::optional<SteadyTime> notBefore = pace.NotBefore(At(c.nowMs));
        EXPECT_EQ(MsOf(notBefore), c.notBeforeMs ? std::optional<double>(*c.notBeforeMs) : std::nullopt) << c.name;
        const ExchangeOrder order = pace.Paced(OrderFor(kQuery, 100, 1), At(c.nowMs));
        EXPECT_EQ(order.notBefore, notBefore) << c.name;
        EXPECT_EQ(order.gapMs, c.pauses.gapMs) << c.name;
    }
}

ExchangeOrder Order(int timeoutMs, int retries, int gapMs, std::optional<int> notBeforeMs = std::nullopt,
                    std::optional<int> deadlineMs = std::nullopt) {
    ExchangeOrder order = OrderFor(kQuery, timeoutMs, retries);
    order.gapMs = gapMs;
    if (notBeforeMs) order.notBefore = At(*notBeforeMs);
    if (deadlineMs) order.deadline = At(*deadlineMs);
    return order;
}

TEST(ExchangeEngine, HoldsItsRequestAndKeepsItsAttemptsTheGapApart) {
    struct Case {
        const char* name;
        ExchangeOrder order;
        std::vector<std::vector<Arrival>> attempts;
        std::vector<double> sentMs;
        ReplyOutcome outcome;
        double endMs;  // also when the exchange ended, for the gap after it
    };
    const Case cases[] = {
        {"no pauses: sent at once, ended by the reply's last byte", Order(1000, 0, 0), {{{10, kReply}}}, {0},
         ReplyOutcome::Answered, 10},
        {"held until the line allows it", Order(1000, 0, 0, 50), {{{10, kReply}}}, {50}, ReplyOutcome::Answered, 60},
        {"retries after silence: the gap from each timeout", Order(100, 2, 30), {}, {0, 130, 260}, ReplyOutcome::Timeout,
         360},
        {"a retry after a bad reply: the gap from its last byte", Order(1000, 1, 30), {{{10, Corrupt(kReply)}}, {{10, kReply}}},
         {0, 40}, ReplyOutcome::Answered, 50},
        {"held, then kept apart", Order(100, 1, 30, 20), {}, {20, 150}, ReplyOutcome::Timeout, 250},
        {"no retry whose gap reaches the deadline", Order(40, 5, 30, std::nullopt, 100), {}, {0, 70}, ReplyOutcome::Timeout,
         100},
        {"an exception is not asked again, gap or not", Order(1000, 3, 30), {{{10, kException}}}, {0},
         ReplyOutcome::Exception, 10},
    };
    for (const Case& c : cases) {
        const Played played = Play(c.order, false, 9600, c.attempts);
        EXPECT_EQ(played.sentMs, c.sentMs) << c.name;
        EXPECT_EQ(played.result.attempts, static_cast<int>(c.sentMs.size())) << c.name;
        EXPECT_EQ(played.result.outcome, c.outcome) << c.name;
        EXPECT_DOUBLE_EQ(played.endMs, c.endMs) << c.name;
        EXPECT_EQ(MsOf(played.result.endedAt), std::optional<double>(c.endMs)) << c.name;
    }
}

// What arrives while the request is held is no reply to it; a stop or a
// failed line then ends the exchange with nothing sent.
TEST(ExchangeEngine, WhatComesWhileTheRequestIsHeldIsNoReply) {
    Framing framing(FramingKind::Rtu);
    ExchangeEngine engine(Order(1000, 0, 0, 50), 9600, false, framing);
    ExchangeStep step = engine.Start();
    ASSERT_EQ(step.what, ExchangeStep::Do::Wait);
    EXPECT_EQ(step.until, At(50));
    EXPECT_TRUE(step.wakeOnInput);  // a held request must not keep the driver from its other work
    step = engine.Woke(kReply, At(20));
    ASSERT_EQ(step.what, ExchangeStep::Do::Wait);
    EXPECT_EQ(step.until, At(50));
    step = engine.Woke({}, At(50));
    ASSERT_EQ(step.what, ExchangeStep::Do::Send);
    EXPECT_TRUE(step.dropFirst);
    step = engine.Sent(At(50));
    step = engine.Woke(Part(kReply, 0, 5), At(55));
    step = engine.Woke(Part(kReply, 5), At(61));
    ASSERT_EQ(step.what, ExchangeStep::Do::Done);
    EXPECT_EQ(engine.Result().outcome, ReplyOutcome::Answered);
    EXPECT_EQ(engine.Result().attempts, 1);
    EXPECT_DOUBLE_EQ(engine.Result().roundTripMs.value_or(0), 11);
    EXPECT_EQ(engine.Result().endedAt, At(61));

    for (const bool stop : {true, false}) {
        ExchangeEngine held(Order(1000, 2, 0, 50), 9600, false, framing);
        (void)held.Start();
        step = stop ? held.Stop() : held.LineFailed("the device hung up");
        ASSERT_EQ(step.what, ExchangeStep::Do::Done);
        EXPECT_EQ(held.Result().attempts, 0) << stop;
        EXPECT_EQ(held.Result().stopped, stop);
        EXPECT_EQ(held.Result().outcome, stop ? ReplyOutcome::Timeout : ReplyOutcome::PortError);
        EXPECT_FALSE(held.Result().endedAt) << "nothing sent: no gap runs from it";
    }
}

// The gap runs from the exchange's own end, not from when the outputs were
// done with its record; the next device's order carries the hold and the gap.
TEST(PollEngine, TheGapRunsFromTheExchangesOwnEnd) {
    PollLine line;
    line.timeoutMs = 80;
    line.pauses = {100, 0};
    PollEngine engine(line, {PollDevice{1, {}, {}}, PollDevice{2, {}, {}}}, PollPlan{1000, 1, std::nullopt});
    PollStep step = engine.Start(At(0));
    ASSERT_EQ(step.what, PollStep::Do::Poll);
    EXPECT_FALSE(engine.Order(step).notBefore);
    EXPECT_EQ(engine.Order(step).gapMs, 100);
    ExchangeResult result;
    result.outcome = ReplyOutcome::Answered;
    result.endedAt = At(20);
    ASSERT_TRUE(engine.PollEnded(0, result));
    step = engine.Delivered({}, At(35));
    ASSERT_EQ(step.what, PollStep::Do::Poll);
    EXPECT_EQ(step.device, 1u);
    EXPECT_EQ(step.notBefore, At(120));
    EXPECT_EQ(engine.Order(step).notBefore, At(120));
    EXPECT_EQ(step.HoldMs(At(35)), 85);
}

// A bus's shortest interval carries a gap before every request; with a gap
// one device too has one, so that its polls are not all lost.
TEST(IntervalTooShort, TheGapBeforeEachRequestCounts) {
    const auto devices = [](int count) {
        std::vector<PollDevice> list;
        for (int address = 1; address <= count; ++address) list.push_back({static_cast<std::uint8_t>(address), {}, {}});
        return list;
    };
    struct Case {
        int devices;
        std::int64_t intervalMs;
        int gapMs;
        std::optional<std::int64_t> shortest;  // nothing: it fits
    };
    // 25 ms of each device on the wire at 9600 baud.
    const Case cases[] = {
        {1, 50, 0, std::nullopt},  {1, 124, 100, 125},  {1, 125, 100, std::nullopt},   {2, 50, 0, std::nullopt},
        {2, 51, 1, 52},            {10, 249, 0, 250},   {10, 250, 0, std::nullopt},    {10, 1249, 100, 1250},
        {10, 1250, 100, std::nullopt}, {2, 60000, 30000, 60050},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntervalTooShort(devices(c.devices), 9600, c.intervalMs, c.gapMs), c.shortest)
            << c.devices << " devices, " << c.intervalMs << " ms, gap " << c.gapMs;
}

}  // namespace
}  // namespace qh
