// A scan's probes on a virtual clock: how long each waits, which failures
// are asked again, and what the end says about the line.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scan_probes.h"
#include "tests/engine/exchange_player.h"

namespace qh {
namespace {

using namespace qh::test;

Bytes AddressReply(std::uint8_t address) { return WithCrc({address, kReadAddressFunction, 0x02, 0x00, address}); }
Bytes RegisterReply(std::uint8_t address) { return WithCrc({address, 0x03, 0x02, 0x09, 0xE2}); }

struct WaitCase {
    std::int32_t baud;
    ProbeLine line;
    int ms;
};

// 80 bits of request at the rate, rounded up to whole ms, plus the
// turnaround allowance; the network's on top behind one; --timeout wins.
TEST(ScanProbes, WaitTheRequestsWireTimePlusTheTurnaround) {
    const WaitCase cases[] = {
        {4800, {}, 17 + kProbeTurnaroundMs},
        {9600, {}, 9 + kProbeTurnaroundMs},
        {14400, {}, 6 + kProbeTurnaroundMs},
        {19200, {}, 5 + kProbeTurnaroundMs},
        {80000, {}, 1 + kProbeTurnaroundMs},
        {1200, {}, 67 + kProbeTurnaroundMs},
        {9600, {std::nullopt, 0, true}, 9 + kProbeTurnaroundMs + kProbeNetworkMs},
        {9600, {250, 0, false}, 250},
        {9600, {250, 0, true}, 250},
    };
    for (const WaitCase& c : cases) {
        EXPECT_EQ(ProbeWaitMs(c.line, c.baud), c.ms) << c.baud << (c.line.remote ? " remote" : "");
        EXPECT_EQ(WhoIsThereProbe(c.line, c.baud).timeoutMs, c.ms) << c.baud;
        EXPECT_EQ(AddressProbe(c.line, c.baud, 7).timeoutMs, c.ms) << c.baud;
    }
}

TEST(ScanProbes, BeatTwentyNineMillisecondsAtNineThousandSixHundred) { EXPECT_LT(ProbeTimeoutMs(9600), 29); }

TEST(ScanProbes, WhatTheLineBringsAndWhatItSays) {
    const ProbeLine twoRetries{std::nullopt, 2, false};
    struct Case {
        const char* name;
        ExchangeOrder order;
        std::vector<std::vector<Arrival>> attempts;
        int attemptsMade;
        double endMs;
        LineAnswer answer;  // what the end says as the read-address probe's
        bool sensor;        // and as an address probe's
    };
    const Case cases[] = {
        {"silence is asked again as often as the retries allow", WhoIsThereProbe(twoRetries, 9600), {}, 3, 72,
         LineAnswer::Silence, false},
        // A sound reply to the read-address request is heard out to the
        // attempt's end: a second sensor may answer after it.
        {"a reply lost once is found on the next attempt", WhoIsThereProbe(twoRetries, 9600),
         {{}, {{6, AddressReply(37)}}}, 2, 48, LineAnswer::OneSensor, true},
        {"garbled bytes are not asked again: they would come back garbled", WhoIsThereProbe(twoRetries, 9600),
         {{{6, Corrupt(AddressReply(37))}}}, 1, 6, LineAnswer::Garbled, false},
        // The rest of a begun reply is waited for: 5 + 4 bytes' wire time + 100.
        {"a reply cut short is garbled, not silence", WhoIsThereProbe(twoRetries, 9600),
         {{{5, Part(AddressReply(37), 0, 3)}}}, 1, 110, LineAnswer::Garbled, false},
        {"an address probe asks again after a bad reply too", AddressProbe({std::nullopt, 1, false}, 9600, 5),
         {{{10, Corrupt(RegisterReply(5))}}}, 2, 34, LineAnswer::Silence, false},
        {"an exception is a sensor, not asked again", AddressProbe({std::nullopt, 3, false}, 9600, 5),
         {{{8, WithCrc({5, 0x83, 0x02})}}}, 1, 8, LineAnswer::Garbled, true},
        {"a register's reply is a sensor", AddressProbe({}, 19200, 5), {{{4, RegisterReply(5)}}}, 1, 4,
         LineAnswer::OneSensor, true},
        {"another address's reply is none", AddressProbe({}, 9600, 5), {{{8, RegisterReply(6)}}}, 1, 8,
         LineAnswer::Garbled, false},
        {"behind the network each attempt waits the allowance more", WhoIsThereProbe({std::nullopt, 1, true}, 9600),
         {}, 2, 2 * (24 + kProbeNetworkMs), LineAnswer::Silence, false},
    };
    for (const Case& c : cases) {
        const Played played = Play(c.order, false, 9600, c.attempts);
        EXPECT_EQ(played.sends, c.attemptsMade) << c.name;
        EXPECT_DOUBLE_EQ(played.endMs, c.endMs) << c.name;
        EXPECT_EQ(WhoIsThereAnswer(played.result), c.answer) << c.name;
        EXPECT_EQ(SensorAnswered(played.result), c.sensor) << c.name;
    }
}

TEST(ScanProbes, TheReadAddressReplyNamesTheSensor) {
    const Played played = Play(WhoIsThereProbe({}, 9600), false, 9600, {{{6, AddressReply(173)}}});
    ASSERT_EQ(WhoIsThereAnswer(played.result), LineAnswer::OneSensor);
    EXPECT_EQ(played.result.reply.at(0), 173);
}

}  // namespace
}  // namespace qh
