// The listener's bounds as tables: where a request head ends and when it is
// refused (HeadScan), and the slots each client address may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/address_slots.h"
#include "http/request_head.h"

namespace qh {
namespace {

// Repeats a header line to reach a bound exactly; a count of 0 gives an empty text.
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// Each case goes through two scanners, one given all the bytes at once and one given single bytes,
// since the verdict must not depend on how the network cuts the request.
TEST(HeadScan, FindsTheEndOfAHeadAndRefusesItBeyondItsBounds) {
    const HeadLimits limits{4, 200};
    const std::string get = "GET / HTTP/1.1\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        HeadVerdict verdict;
        std::size_t length;  // bytes taken when the verdict came
    };
    const Case cases[] = {
        {"a head with its blank line", get + "Host: x\r\n\r\n", HeadVerdict::Whole, 27},
        {"no header at all", get + "\r\n", HeadVerdict::Whole, 18},
        {"an empty line first (cpp-httplib answers 400)", "\r\n", HeadVerdict::Whole, 2},
        {"the blank line not yet", get + "Host: x\r\n", HeadVerdict::NeedMore, 25},
        {"a bare LF line does not end it", get + "X: 1\n\n", HeadVerdict::NeedMore, 22},
        {"a lone CR inside a line does not end it", get + "X: \r1\r\n\r\n", HeadVerdict::Whole, 25},
        {"the bytes after the head are not taken", get + "\r\nbody", HeadVerdict::Whole, 18},
        {"four header lines are the bound", get + Lines(4, "A: b\r\n") + "\r\n", HeadVerdict::Whole, 42},
        {"a fifth is refused as it ends", get + Lines(5, "A: b\r\n"), HeadVerdict::TooManyLines, 46},
        {"200 bytes without an end", get + std::string(300, 'x'), HeadVerdict::TooLarge, 200},
        {"one line of 200 bytes", std::string(250, 'G'), HeadVerdict::TooLarge, 200},
        {"a whole head of 200 bytes fits", get + "X: " + std::string(177, 'v') + "\r\n\r\n", HeadVerdict::Whole, 200},
    };
    for (const Case& c : cases) {
        HeadScan scan(limits);
        EXPECT_EQ(scan.Take(c.bytes), c.verdict) << c.what;
        // Length counts the bytes taken, not those offered: of the 316 bytes in the case without
        // an end, the scan stops at 200.
        EXPECT_EQ(scan.Length(), c.length) << c.what;
        // Byte by byte, as a slow client sends it: the same verdict at the same byte.
        HeadScan slow(limits);
        HeadVerdict verdict = HeadVerdict::NeedMore;
        // The loop runs on after a verdict and keeps the last one returned. In the case with
        // "body", Whole comes at byte 18 and four more calls follow, so the check holds only if a
        // decided scan repeats its verdict and takes nothing more.
        for (const char byte : c.bytes) verdict = slow.Take(std::string_view(&byte, 1));
        EXPECT_EQ(verdict, c.verdict) << c.what << " (byte by byte)";
        EXPECT_EQ(slow.Length(), c.length) << c.what << " (byte by byte)";
    }
}

// Covers both kinds of final verdict, a refusal and a whole head, with a bound of one header line
// and 100 bytes.
TEST(HeadScan, AVerdictStaysWhateverComesAfter) {
    HeadScan scan(HeadLimits{1, 100});
    ASSERT_EQ(scan.Take("GET / HTTP/1.1\r\nA: b\r\nC: d\r\n"), HeadVerdict::TooManyLines);
    // The blank line would have ended the head had the second header line not been refused
    // already.
    EXPECT_EQ(scan.Take("\r\n"), HeadVerdict::TooManyLines);
    HeadScan whole(HeadLimits{1, 100});
    ASSERT_EQ(whole.Take("GET / HTTP/1.1\r\n\r\n"), HeadVerdict::Whole);
    // These 500 bytes are far over the bound of 100, yet the head was complete at 16 + 2 = 18
    // bytes, so neither verdict nor length changes.
    EXPECT_EQ(whole.Take(std::string(500, 'x')), HeadVerdict::Whole);
    EXPECT_EQ(whole.Length(), 18u);
}

// A slot belongs to a ticket and is given back when the ticket is destroyed or overwritten. The
// limit here is two for each address.
TEST(AddressSlots, EachAddressHoldsItsOwnSlotsUntilItsTicketsGo) {
    AddressSlots slots(2);
    std::vector<AddressSlots::Ticket> held;
    held.push_back(slots.Take("127.0.0.2"));
    held.push_back(slots.Take("127.0.0.2"));
    EXPECT_TRUE(held[0].Held() && held[1].Held());
    EXPECT_FALSE(slots.Take("127.0.0.2").Held()) << "a third from the same address";
    // The ticket is a temporary that dies at the end of this statement, so the next line already
    // finds no slot open for the address.
    EXPECT_TRUE(slots.Take("127.0.0.3").Held()) << "another address has its own";
    EXPECT_EQ(slots.Open("127.0.0.3"), 0u) << "the ticket given back as it went";
    EXPECT_EQ(slots.Open("127.0.0.2"), 2u);
    AddressSlots::Ticket moved = std::move(held[0]);
    EXPECT_FALSE(held[0].Held());
    EXPECT_EQ(slots.Open("127.0.0.2"), 2u) << "a move keeps the one slot";
    // Destroys two tickets, but the first was emptied by the move, so the count goes from 2 to 1
    // and not to 0.
    held.clear();
    EXPECT_EQ(slots.Open("127.0.0.2"), 1u);
    // Assigning an empty ticket over a held one must release the old slot first, which brings the
    // count from 1 to 0.
    moved = AddressSlots::Ticket();
    EXPECT_EQ(slots.Open("127.0.0.2"), 0u);
    EXPECT_TRUE(slots.Take("127.0.0.2").Held()) << "free again";
}

}  // namespace
}  // namespace qh
