// The reply found in what an RTU line brings: clean, behind an adapter's
// echo, behind stray bytes, or not at all.
#include <gtest/gtest.h>

#include "framing/rtu_framing.h"
#include "protocol/hex_text.h"
#include "tests/framing/framing_bytes.h"

namespace qh {
namespace {

using namespace qh::test;

// Reads two registers from 0 at address 1, so a full reply is 9 bytes: address, function, byte
// count, 4 data bytes and 2 of CRC. Every `end` and `missing` below is counted from that 9 and the
// 8 bytes of `kSent`.
const Request kQuery = RequestOf(MeasurementQueryContent(1, kReadFunction, 0, 2));
const Bytes kSent = RtuFrame(kQuery);
const Bytes kReply = WithCrc({0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94});
// Same function, data and length as `kReply`, with a sound CRC of its own, so only the address can
// rule it out.
const Bytes kOther = WithCrc({0x02, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94});
const Bytes kException = WithCrc({0x01, 0x83, 0x02});
// Flips one bit in the last CRC byte: address, function and length still look right, and only the
// checksum fails. `bytes` must not be empty.
Bytes Corrupt(Bytes bytes) {
    bytes.back() ^= 0x01;
    return bytes;
}

TEST(RtuFrame, IsTheWindowsFrame) {
    EXPECT_EQ(kSent, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
    EXPECT_EQ(RtuFrame(RequestOf(ReadAddressContent())), (Bytes{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE}));
}

TEST(FindRtuReply, FindsTheDevicesSoundFrameWhereverItBegins) {
    using State = ReplySearch::State;
    struct Case {
        const char* name;
        Bytes received;
        State state;
        // The offset in `received` just past the reply, counting whatever came before it: echo 8 +
        // stray 2 + reply 9 = 19.
        std::size_t end;  // with Whole
    };
    // More means the reply may still come, Unsound that enough bytes came and none of them form
    // it. A bad frame does not end the search: after 9 corrupt bytes the sound reply is still
    // found, ending at 18.
    const Case cases[] = {
        {"a clean line", kReply, State::Whole, 9},
        {"bytes past the reply are not its", Join({kReply, {0x00}}), State::Whole, 9},
        {"an adapter's echo", Join({kSent, kReply}), State::Whole, 17},
        {"a stray 00 before the reply", Join({{0x00}, kReply}), State::Whole, 10},
        {"a stray FF and 01 before the reply", Join({{0xFF, 0x01}, kReply}), State::Whole, 11},
        {"echo and stray bytes", Join({kSent, {0x00, 0xFF}, kReply}), State::Whole, 19},
        {"an exception is a whole reply", kException, State::Whole, 5},
        {"an exception behind the echo", Join({kSent, kException}), State::Whole, 13},
        {"nothing yet", {}, State::More, 0},
        {"the echo alone", kSent, State::More, 0},
        {"the echo's head", Bytes(kSent.begin(), kSent.begin() + 3), State::More, 0},
        {"a reply begun", Bytes(kReply.begin(), kReply.begin() + 5), State::More, 0},
        {"a reply begun behind a stray byte", Join({{0x00}, Bytes(kReply.begin(), kReply.begin() + 5)}), State::More, 0},
        {"another address's reply is never taken", kOther, State::Unsound, 0},
        {"a bad CRC is never taken", Corrupt(kReply), State::Unsound, 0},
        {"a bad CRC behind the echo", Join({kSent, Corrupt(kReply)}), State::Unsound, 0},
        {"a bad frame, then the sound one", Join({Corrupt(kReply), kReply}), State::Whole, 18},
        {"noise as long as a reply", Bytes(9, 0x55), State::Unsound, 0},
    };
    for (const Case& c : cases) {
        const ReplySearch search = FindRtuReply(ExpectationFor(kQuery), kSent, c.received);
        EXPECT_EQ(search.state, c.state) << c.name << ":" << ReceiveText(c.received);
        if (c.state != State::Whole) continue;
        EXPECT_EQ(search.end, c.end) << c.name;
        // The reply must be exactly the bytes that stop at `end`. With echo and two stray bytes,
        // end 19 less size 9 gives offsets 10 to 18.
        const auto end = c.received.begin() + static_cast<std::ptrdiff_t>(c.end);
        EXPECT_EQ(search.reply, Bytes(end - static_cast<std::ptrdiff_t>(search.reply.size()), end)) << c.name;
        EXPECT_TRUE(CrcHolds(search.reply)) << c.name;
        EXPECT_EQ(search.reply[0], 0x01) << c.name;
    }
}

// The rest of a begun reply is what the paced wait sleeps through.
TEST(FindRtuReply, SaysWhatIsStillMissing) {
    struct Case {
        Bytes received;
        std::size_t missing;
    };
    // Counts are to the shortest frame that could still complete. After 01 03 that is a reply, 9 -
    // 2 = 7, not the echo's 6 and then 9 more; after 01 83 it is 5 - 2 = 3.
    const Case cases[] = {
        {{}, 9},
        {Bytes(kReply.begin(), kReply.begin() + 1), 8},
        {Join({{0x00}, Bytes(kReply.begin(), kReply.begin() + 4)}), 5},
        {Bytes(kSent.begin(), kSent.begin() + 6), 2 + 9},  // the echo's rest, then the reply
        {Bytes(kSent.begin(), kSent.begin() + 2), 7},      // as a reply begins too: a clean line waits no longer
        {kSent, 9},
        {{0x01, 0x83}, 3},  // an exception is 5 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRtuReply(ExpectationFor(kQuery), kSent, c.received).missing, c.missing) << ReceiveText(c.received);
}

TEST(RtuLeftover, IsWhatFollowsTheEchoFromWhereTheDevicesFrameWouldBegin) {
    const auto leftover = [](const Bytes& received) {
        const auto rest = RtuLeftover(ExpectationFor(kQuery), kSent, received);
        return Bytes(rest.begin(), rest.end());
    };
    EXPECT_EQ(leftover(kSent), Bytes{});
    // The stray 00 is skipped, but the corrupt frame is kept whole, as it begins like one of the
    // device's.
    EXPECT_EQ(leftover(Join({kSent, {0x00}, Corrupt(kReply)})), Corrupt(kReply));
    EXPECT_EQ(leftover(kOther), kOther);  // no frame of the device: all of it
}

// The read-address request is answered by whoever is attached.
TEST(FindRtuReply, TakesAnyDeviceForTheReadAddressRequest) {
    const Request ask = RequestOf(ReadAddressContent());
    const Bytes sent = RtuFrame(ask);
    const Bytes reply = WithCrc({0x05, 0x25, 0x02, 0x00, 0x05});
    // The request goes to 0xFA and the answer comes from 0x05, so here the search cannot insist on
    // the address asked.
    const ReplySearch search = FindRtuReply(ExpectationFor(ask), sent, Join({sent, {0x00}, reply}));
    ASSERT_EQ(search.state, ReplySearch::State::Whole);
    EXPECT_EQ(search.reply, reply);
}

}  // namespace
}  // namespace qh
