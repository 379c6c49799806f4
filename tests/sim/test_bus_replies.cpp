// What the line carries when several sensors answer one request: a collision
// by default, or with a stagger one whole reply after another.

#include <gtest/gtest.h>

#include <algorithm>

#include "hex_bytes.h"
#include "sim/bus_replies.h"
#include "sim/line_collision.h"
#include "sim/sensor_model.h"

namespace qh::sim::test {
namespace {

using std::chrono::milliseconds;

std::vector<std::uint8_t> ReadAddressReply(std::uint8_t address) {
    std::vector<std::uint8_t> reply{address, 0x25, 0x02, 0x00, address};
    AppendCrc(reply);
    return reply;
}

std::vector<std::vector<std::uint8_t>> RepliesOf(const std::vector<std::uint8_t>& addresses) {
    std::vector<std::vector<std::uint8_t>> replies;
    for (std::uint8_t a : addresses) replies.push_back(ReadAddressReply(a));
    return replies;
}

// "R5": the reply of sensor 5 as it is, "C5": with its CRC spoiled, "S2": two
// stray bytes, "?n": n other bytes; each with "@" and its delay in ms.
std::string Layout(const std::vector<Segment>& segments, const std::vector<std::uint8_t>& addresses) {
    std::string layout;
    for (const Segment& s : segments) {
        std::string name = "?" + std::to_string(s.bytes.size());
        for (std::uint8_t a : addresses) {
            std::vector<std::uint8_t> spoiled = ReadAddressReply(a);
            spoiled[spoiled.size() - 2] ^= 0xFF;
            if (s.bytes == ReadAddressReply(a)) name = "R" + std::to_string(a);
            if (s.bytes == spoiled) name = "C" + std::to_string(a);
        }
        const bool stray = !s.bytes.empty() && std::ranges::all_of(s.bytes, [](std::uint8_t b) {
            return std::ranges::find(kStrayBytes, b) != std::end(kStrayBytes);
        });
        if (stray) name = "S" + std::to_string(s.bytes.size());
        layout += (layout.empty() ? "" : " ") + name + "@" + std::to_string(s.delayBefore.count());
    }
    return layout;
}

struct TurnCase {
    const char* what;
    std::vector<std::uint8_t> addresses;  // the sensors that answer, in bus order
    milliseconds stagger;
    FaultSettings faults;
    unsigned earlier;  // replies the faults counted before this request
    std::string layout;
};

class Turns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turns, EachReplyWholeAfterTheOneBefore) {
    ReplyShaper shaper(GetParam().faults, 5);
    for (unsigned i = 0; i < GetParam().earlier; ++i) shaper.Shape(ReadAddressReply(1));
    const auto replies = RepliesOf(GetParam().addresses);
    EXPECT_EQ(Layout(RepliesOnLine(replies, GetParam().stagger, shaper), GetParam().addresses), GetParam().layout);
}

FaultSettings Faults(unsigned dropEvery, unsigned badCrcEvery = 0, unsigned strayBytes = 0) {
    FaultSettings faults;
    faults.dropEvery = dropEvery;
    faults.badCrcEvery = badCrcEvery;
    faults.strayBytesBefore = strayBytes;
    return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Turns,
    ::testing::Values(TurnCase{"nobody", {}, milliseconds(40), {}, 0, ""},
                      TurnCase{"one alone", {1}, milliseconds(40), {}, 0, "R1@0"},
                      TurnCase{"three in bus order", {9, 1, 5}, milliseconds(40), {}, 0, "R9@0 R1@40 R5@40"},
                      TurnCase{"back to back", {1, 5, 9}, milliseconds(0), {}, 0, "R1@0 R5@0 R9@0"},
                      TurnCase{"a dropped turn is skipped", {1, 5, 9}, milliseconds(40), Faults(2), 0, "R1@0 R9@40"},
                      TurnCase{"the first one heard waits for nobody", {1, 5, 9}, milliseconds(40), Faults(2), 1,
                               "R5@0"},
                      TurnCase{"each turn counts for the faults", {1, 5, 9}, milliseconds(40), Faults(0, 2), 0,
                               "R1@0 C5@40 R9@40"},
                      TurnCase{"stray bytes before every turn", {1, 5, 9}, milliseconds(40), Faults(0, 0, 2), 0,
                               "S2@0 R1@0 S2@40 R5@0 S2@40 R9@0"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Without a stagger the replies collide, and what collided is one reply for the faults.
TEST(BusReplies, WithoutAStaggerTheyCollideAsOneReply) {
    FaultSettings faults;
    faults.dropEvery = 2;
    ReplyShaper shaper(faults, 5);
    const auto replies = RepliesOf({1, 5, 9});
    const auto first = RepliesOnLine(replies, std::nullopt, shaper);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bytes, CollideOnLine(replies));
    EXPECT_LT(first[0].bytes.size(), replies[0].size()) << "garbled, not one of the replies";
    EXPECT_TRUE(RepliesOnLine(replies, std::nullopt, shaper).empty()) << "the second reply counted is dropped";
    const auto lone = RepliesOf({5});
    EXPECT_EQ(Layout(RepliesOnLine(lone, std::nullopt, shaper), {5}), "R5@0");
}

}  // namespace
}  // namespace qh::sim::test
