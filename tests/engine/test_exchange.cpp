// The exchange engine against a line played on a virtual clock: what comes
// when, and what the engine makes of it, without a process or a timer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/exchange.h"
#include "tests/engine/exchange_player.h"

namespace qh {
namespace {

using namespace qh::test;
using std::chrono::milliseconds;

const Frame kQuery = Sealed(MeasurementQueryContent(1, 3, 0, 2));
const Bytes kReply = WithCrc({0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94});
const Bytes kException = WithCrc({0x01, 0x83, 0x02});

ExchangeOrder Query(int timeoutMs, int retries = 0, std::optional<int> deadlineMs = std::nullopt) {
    ExchangeOrder order = OrderFor(kQuery, timeoutMs, retries);
    if (deadlineMs) order.deadline = SteadyTime{} + milliseconds(*deadlineMs);
    return order;
}

TEST(ExchangeEngine, WhatTheLineBringsAndWhenTheExchangeEnds) {
    struct Case {
        const char* name;
        ExchangeOrder order;
        bool paced;
        std::vector<std::vector<Arrival>> attempts;
        ReplyOutcome outcome;
        int attempts_made;
        double endMs;
        Bytes reply;
    };
    const Case cases[] = {
        {"a whole reply", Query(1000), false, {{{10, kReply}}}, ReplyOutcome::Answered, 1, 10, kReply},
        {"silence, asked as often as the retries allow", Query(100, 2), false, {}, ReplyOutcome::Timeout, 3, 300, {}},
        {"an exception is the device's own answer: not asked again", Query(1000, 3), false, {{{10, kException}}},
         ReplyOutcome::Exception, 1, 10, kException},
        {"an exception is whole at five bytes", Query(60000), false, {{{10, Part(kException, 0, 2)}, {12, Part(kException, 2)}}},
         ReplyOutcome::Exception, 1, 12, kException},
        {"a bad CRC is asked again and the second answer counts", Query(1000, 1), false,
         {{{10, Corrupt(kReply)}}, {{10, kReply}}}, ReplyOutcome::Answered, 2, 20, kReply},
        {"a reply from another device", Query(1000), false, {{{10, WithCrc({0x02, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94})}}},
         ReplyOutcome::OtherDevice, 1, 10, WithCrc({0x02, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94})},
        {"bytes past a whole reply are cut off", Query(1000), false, {{{10, [] { Bytes b = kReply; b.push_back(0x55); return b; }()}}},
         ReplyOutcome::Answered, 1, 10, kReply},
        {"a begun reply is read to its end past the timeout", Query(100), false,
         {{{90, Part(kReply, 0, 3)}, {150, Part(kReply, 3)}}}, ReplyOutcome::Answered, 1, 150, kReply},
        // Off a paced line the attempt's time holds first: the silence
        // counts once it is up (at 1000), and the gap then has passed.
        {"a begun reply that stalls, off a paced line", Query(1000), false, {{{20, Part(kReply, 0, 4)}}},
         ReplyOutcome::ShortReply, 1, 1000, Part(kReply, 0, 4)},
        // On a paced line only the gap counts: 20 + 6 ms of wire + 100.
        {"a begun reply that stalls, on a paced line", Query(1000), true, {{{20, Part(kReply, 0, 4)}}},
         ReplyOutcome::ShortReply, 1, 126, Part(kReply, 0, 4)},
        {"the deadline cuts the wait, and no retry starts after it", Query(1000, 5, 60), false, {},
         ReplyOutcome::Timeout, 1, 60, {}},
        {"the deadline does not cut a begun reply", Query(1000, 5, 60), false,
         {{{50, Part(kReply, 0, 2)}, {100, Part(kReply, 2)}}}, ReplyOutcome::Answered, 1, 100, kReply},
        {"retries only while there is time", Query(40, 5, 100), false, {}, ReplyOutcome::Timeout, 3, 100, {}},
        {"bytes left from before are no reply: silence", Query(50), false, {}, ReplyOutcome::Timeout, 1, 50, {}},
    };
    for (const Case& c : cases) {
        const Played played = Play(c.order, c.paced, 9600, c.attempts);
        EXPECT_EQ(played.result.outcome, c.outcome) << c.name;
        EXPECT_EQ(played.result.attempts, c.attempts_made) << c.name;
        EXPECT_EQ(played.sends, c.attempts_made) << c.name;
        EXPECT_DOUBLE_EQ(played.endMs, c.endMs) << c.name;
        EXPECT_EQ(played.result.reply, c.reply) << c.name;
        EXPECT_EQ(played.result.roundTripMs.has_value(), !c.reply.empty()) << c.name;
        EXPECT_TRUE(played.result.portError.empty()) << c.name;
    }
}

TEST(ExchangeEngine, TheRoundTripRunsFromTheSendToTheLastByte) {
    const Played played = Play(Query(1000, 1), false, 9600, {{}, {{7, Part(kReply, 0, 5)}, {9, Part(kReply, 5)}}});
    EXPECT_EQ(played.result.outcome, ReplyOutcome::Answered);
    ASSERT_TRUE(played.result.roundTripMs);
    EXPECT_DOUBLE_EQ(*played.result.roundTripMs, 9);  // of the second attempt, not from the first send
}

// On a local line a reply comes at the wire's pace: after its first bytes
// the rest is slept through in one wake-up, whatever pieces it comes in.
TEST(ExchangeEngine, APacedReplyCostsOneWakeUpForItsRest) {
    std::vector<Arrival> pieces;
    for (std::size_t i = 0; i < kReply.size(); ++i) pieces.push_back({static_cast<int>(10 + i), {kReply[i]}});
    const Played paced = Play(Query(1000), true, 9600, {pieces});
    EXPECT_EQ(paced.result.outcome, ReplyOutcome::Answered);
    EXPECT_EQ(paced.wakes, 2);
    const Played unpaced = Play(Query(1000), false, 9600, {pieces});
    EXPECT_EQ(unpaced.result.outcome, ReplyOutcome::Answered);
    EXPECT_EQ(unpaced.wakes, static_cast<int>(kReply.size()));
}

TEST(ExchangeEngine, AFailedLineEndsTheExchangeWithItsReason) {
    ExchangeEngine failing(Query(1000, 3), 9600, false);
    (void)failing.Start();
    (void)failing.Sent(SteadyTime{});
    (void)failing.Woke(Part(kReply, 0, 3), SteadyTime{} + milliseconds(5));
    EXPECT_EQ(failing.LineFailed("the device hung up").what, ExchangeStep::Do::Done);
    EXPECT_EQ(failing.Result().outcome, ReplyOutcome::PortError);
    EXPECT_EQ(failing.Result().portError, "the device hung up");
    EXPECT_EQ(failing.Result().reply, Part(kReply, 0, 3));
    EXPECT_EQ(failing.Result().attempts, 1);  // a failed line is not asked again

    ExchangeEngine refused(Query(1000, 3), 9600, false);
    (void)refused.Start();
    EXPECT_EQ(refused.SendFailed("Input/output error").what, ExchangeStep::Do::Done);
    EXPECT_EQ(refused.Result().portError, "cannot send the request: Input/output error");

    ExchangeEngine stopped(Query(1000, 3), 9600, false);
    (void)stopped.Start();
    (void)stopped.Sent(SteadyTime{});
    EXPECT_EQ(stopped.Stop().what, ExchangeStep::Do::Done);
    EXPECT_TRUE(stopped.Result().stopped);
    // Whatever a driver reports after the end changes nothing.
    EXPECT_EQ(stopped.Woke(kReply, SteadyTime{}).what, ExchangeStep::Do::Done);
    EXPECT_EQ(stopped.Result().outcome, ReplyOutcome::Timeout);
}

TEST(ExchangeEngine, TheRequestIsSentAsItIs) {
    ExchangeEngine engine(Query(1000), 9600, false);
    EXPECT_EQ(engine.Start().what, ExchangeStep::Do::Send);
    EXPECT_EQ(engine.Request(), Bytes(kQuery.begin(), kQuery.end()));
    const ExchangeStep wait = engine.Sent(SteadyTime{} + milliseconds(3));
    EXPECT_EQ(wait.what, ExchangeStep::Do::Wait);
    EXPECT_TRUE(wait.wakeOnInput);
    EXPECT_EQ(wait.until, SteadyTime{} + milliseconds(1003));
}

}  // namespace
}  // namespace qh
