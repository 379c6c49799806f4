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

// The field's lines: an adapter that hears its own request, stray bytes
// before the reply. The reply is found in what comes; a clean line ends at
// the reply's last byte as before.
TEST(ExchangeEngine, FindsTheReplyBehindAnEchoAndStrayBytes) {
    const Bytes echo(kQuery.begin(), kQuery.end());
    struct Case {
        const char* name;
        bool paced;
        std::vector<Arrival> arrivals;
        ReplyOutcome outcome;
        double endMs;
        double roundTripMs;
        std::size_t echoed;  // what the line is told to have brought besides
        std::size_t stray;
    };
    const Case cases[] = {
        {"a clean line", false, {{10, kReply}}, ReplyOutcome::Answered, 10, 10, 0, 0},
        {"the echo, then the reply", false, {{1, echo}, {12, kReply}}, ReplyOutcome::Answered, 12, 12, 8, 0},
        {"echo and reply in one read", false, {{12, Join({echo, kReply})}}, ReplyOutcome::Answered, 12, 12, 8, 0},
        {"the echo in pieces on a paced line", true, {{1, Part(echo, 0, 3)}, {9, Part(echo, 3)}, {20, kReply}},
         ReplyOutcome::Answered, 20, 20, 8, 0},
        {"a stray byte before the reply", false, {{10, Join({{0x00}, kReply})}}, ReplyOutcome::Answered, 10, 10, 0, 1},
        {"stray bytes behind the echo", false, {{1, echo}, {10, Join({{0xFF, 0x00}, kReply})}}, ReplyOutcome::Answered,
         10, 10, 8, 2},
        // An echo is no answer: the device's silence still times out.
        {"the echo alone", false, {{1, echo}}, ReplyOutcome::Timeout, 1000, 0, 8, 0},
        {"the echo, then a bad CRC", false, {{1, echo}, {10, Corrupt(kReply)}}, ReplyOutcome::BadCrc, 10, 10, 8, 0},
    };
    for (const Case& c : cases) {
        const Played played = Play(Query(1000), c.paced, 9600, {c.arrivals});
        EXPECT_EQ(played.result.outcome, c.outcome) << c.name;
        EXPECT_DOUBLE_EQ(played.endMs, c.endMs) << c.name;
        if (c.outcome == ReplyOutcome::Answered) {
            EXPECT_EQ(played.result.reply, kReply) << c.name;
            EXPECT_DOUBLE_EQ(played.result.roundTripMs.value_or(-1), c.roundTripMs) << c.name;
        }
        if (c.outcome == ReplyOutcome::Timeout) EXPECT_TRUE(played.result.reply.empty()) << c.name;
        EXPECT_EQ(played.result.echoedBytes, c.echoed) << c.name;
        EXPECT_EQ(played.result.strayBytes, c.stray) << c.name;
    }
}

// Two sensors that both answer the read-address request, one after the
// other: both are named, the first as the reply.
TEST(ExchangeEngine, HearsEverySensorThatAnswersTheReadAddressRequest) {
    const ExchangeOrder order = OrderFor(ReadAddressContent(), 200, 0);
    const Bytes three = WithCrc({0x03, 0x25, 0x02, 0x00, 0x03});
    const Bytes five = WithCrc({0x05, 0x25, 0x02, 0x00, 0x05});
    const Played both = Play(order, false, 9600, {{{10, three}, {14, five}}});
    EXPECT_EQ(both.result.outcome, ReplyOutcome::Answered);
    EXPECT_EQ(both.result.reply, three);
    EXPECT_EQ(both.result.alsoAnswered, Bytes{0x05});
    EXPECT_DOUBLE_EQ(both.endMs, 200);  // heard out to the attempt's end
    EXPECT_DOUBLE_EQ(both.result.roundTripMs.value_or(-1), 10);

    const Played one = Play(order, false, 9600, {{{10, three}}});
    EXPECT_TRUE(one.result.alsoAnswered.empty());
    // A measurement is for one address: it ends at its reply.
    EXPECT_DOUBLE_EQ(Play(Query(1000), false, 9600, {{{10, kReply}}}).endMs, 10);
}

// Modbus TCP: a late reply to an earlier transaction is passed over, and
// nothing is dropped before the request goes out.
TEST(ExchangeEngine, OnModbusTcpTakesOnlyItsOwnTransactionsReply) {
    const auto adu = [](std::uint8_t transaction, const Bytes& rtuReply) {
        Bytes bytes{0, transaction, 0, 0, 0, static_cast<std::uint8_t>(rtuReply.size() - 2), rtuReply[0]};
        bytes.insert(bytes.end(), rtuReply.begin() + 1, rtuReply.end() - 2);
        return bytes;
    };
    const Played played =
        Play(Query(100, 1), false, 9600, {{}, {{3, adu(1, kReply)}, {5, adu(2, kReply)}}}, Framing(FramingKind::ModbusTcp));
    EXPECT_EQ(played.result.outcome, ReplyOutcome::Answered);
    EXPECT_EQ(played.result.attempts, 2);
    EXPECT_EQ(played.result.reply, kReply);  // in RTU form
    EXPECT_DOUBLE_EQ(played.endMs, 105);
    EXPECT_FALSE(played.dropped);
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
    Framing rtu;
    ExchangeEngine failing(Query(1000, 3), 9600, false, rtu);
    (void)failing.Start();
    (void)failing.Sent(SteadyTime{});
    (void)failing.Woke(Part(kReply, 0, 3), SteadyTime{} + milliseconds(5));
    EXPECT_EQ(failing.LineFailed("the device hung up").what, ExchangeStep::Do::Done);
    EXPECT_EQ(failing.Result().outcome, ReplyOutcome::PortError);
    EXPECT_EQ(failing.Result().portError, "the device hung up");
    EXPECT_EQ(failing.Result().reply, Part(kReply, 0, 3));
    EXPECT_EQ(failing.Result().attempts, 1);  // a failed line is not asked again

    ExchangeEngine refused(Query(1000, 3), 9600, false, rtu);
    (void)refused.Start();
    EXPECT_EQ(refused.SendFailed("Input/output error").what, ExchangeStep::Do::Done);
    EXPECT_EQ(refused.Result().portError, "cannot send the request: Input/output error");

    ExchangeEngine stopped(Query(1000, 3), 9600, false, rtu);
    (void)stopped.Start();
    (void)stopped.Sent(SteadyTime{});
    EXPECT_EQ(stopped.Stop().what, ExchangeStep::Do::Done);
    EXPECT_TRUE(stopped.Result().stopped);
    // Whatever a driver reports after the end changes nothing.
    EXPECT_EQ(stopped.Woke(kReply, SteadyTime{}).what, ExchangeStep::Do::Done);
    EXPECT_EQ(stopped.Result().outcome, ReplyOutcome::Timeout);
}

TEST(ExchangeEngine, TheRequestIsSentAsItIs) {
    Framing rtu;
    ExchangeEngine engine(Query(1000), 9600, false, rtu);
    EXPECT_EQ(engine.Start().what, ExchangeStep::Do::Send);
    EXPECT_EQ(engine.Request(), Bytes(kQuery.begin(), kQuery.end()));
    const ExchangeStep wait = engine.Sent(SteadyTime{} + milliseconds(3));
    EXPECT_EQ(wait.what, ExchangeStep::Do::Wait);
    EXPECT_TRUE(wait.wakeOnInput);
    EXPECT_EQ(wait.until, SteadyTime{} + milliseconds(1003));
}

}  // namespace
}  // namespace qh
