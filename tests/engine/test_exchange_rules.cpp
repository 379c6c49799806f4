// The timing rules both roads to a sensor follow.
#include <gtest/gtest.h>

#include <vector>

#include "engine/exchange_rules.h"

namespace qh {
namespace {

TEST(ExchangeRules, TheRestOfAReplyThatHasBegun) {
    ReplyExpectation expected;
    expected.function = 0x03;
    expected.length = 9;
    struct Case {
        std::vector<std::uint8_t> received;
        std::size_t missing;
    } cases[] = {
        {{0x01}, 8},                          // a reply or an exception: the longer is waited for
        {{0x01, 0x03}, 7},
        {{0x01, 0x83}, 3},                    // an exception: 5 bytes in all
        {{0x01, 0x83, 0x02, 0xC0}, 1},
        {{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54}, 1},
        {{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66}, 1},  // never less than one
    };
    for (const Case& c : cases) EXPECT_EQ(MissingReplyBytes(expected, c.received), c.missing) << c.received.size();
}

TEST(ExchangeRules, WireTimesRoundUpAndCarryTheTurnaround) {
    EXPECT_EQ(DefaultTimeoutMs(8, 9, 19200), 9 + kTurnaroundMs);   // 170 bits: 8.85 ms
    EXPECT_EQ(DefaultTimeoutMs(8, 9, 9600), 18 + kTurnaroundMs);   // 17.7 ms
    EXPECT_EQ(DefaultTimeoutMs(0, 0, 9600), kTurnaroundMs);
    EXPECT_EQ(DefaultTimeoutMs(8, 9, 1), 170000 + kTurnaroundMs);
    EXPECT_EQ(DefaultTimeoutMs(8, 1000000, 1), 3600000);           // capped at an hour
    ReplyExpectation expected;
    expected.function = 0x03;
    expected.length = 9;
    EXPECT_EQ(ReplyGapMs(expected, 1, 9600), 9 + kTurnaroundMs);   // 8 bytes: 8.3 ms
    EXPECT_EQ(ReplyGapMs(expected, 12, 9600), kTurnaroundMs);
}

TEST(ExchangeRules, OnlyAnExceptionOrAnAnswerEndsTheAttempts) {
    for (const ReplyOutcome outcome : {ReplyOutcome::Timeout, ReplyOutcome::BadCrc, ReplyOutcome::ShortReply})
        EXPECT_TRUE(WorthAnotherAttempt(outcome));
    EXPECT_FALSE(WorthAnotherAttempt(ReplyOutcome::Answered));
    EXPECT_FALSE(WorthAnotherAttempt(ReplyOutcome::Exception));
}

TEST(ExchangeRules, AskingAgainOnSilenceOnlyLeavesEveryReplyBe) {
    for (const ReplyOutcome outcome : {ReplyOutcome::Answered, ReplyOutcome::BadCrc, ReplyOutcome::OtherDevice,
                                       ReplyOutcome::Exception, ReplyOutcome::ShortReply, ReplyOutcome::BadReply})
        EXPECT_FALSE(WorthAnotherAttempt(outcome, AskAgain::OnSilence)) << OutcomeName(outcome);
    EXPECT_TRUE(WorthAnotherAttempt(ReplyOutcome::Timeout, AskAgain::OnSilence));
}

TEST(DefaultTimeoutMs, WireTimeOfBothFramesPlusTheTurnaround) {
    // 17 bytes at 9600 baud: 170 bits, 17.7 ms, rounded up.
    EXPECT_EQ(DefaultTimeoutMs(8, 9, 9600), 18 + kTurnaroundMs);
    EXPECT_EQ(DefaultTimeoutMs(8, 9, 19200), 9 + kTurnaroundMs);
    EXPECT_EQ(DefaultTimeoutMs(8, 7, 4800), 32 + kTurnaroundMs);
}

}  // namespace
}  // namespace qh
