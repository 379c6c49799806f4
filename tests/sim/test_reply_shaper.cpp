#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "hex_bytes.h"
#include "sim/reply_shaper.h"
#include "sim/sensor_model.h"

namespace qh::sim::test {
namespace {

using std::chrono::milliseconds;

const std::vector<std::uint8_t> kReply = Bytes("01 03 04 09 E2 11 94 54 66");

std::vector<std::uint8_t> Joined(const std::vector<Segment>& segments) {
    std::vector<std::uint8_t> all;
    for (const Segment& s : segments) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

struct SplitCase {
    std::size_t size;
    unsigned pieces;
    std::vector<std::size_t> sizes;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, CutsIntoEvenRunsInOrder) {
    std::vector<std::uint8_t> bytes(GetParam().size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const auto runs = SplitIntoPieces(bytes, GetParam().pieces);
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> joined;
    for (const auto& run : runs) {
        sizes.push_back(run.size());
        joined.insert(joined.end(), run.begin(), run.end());
    }
    EXPECT_EQ(sizes, GetParam().sizes);
    EXPECT_EQ(joined, bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, Split,
                         ::testing::Values(SplitCase{9, 1, {9}}, SplitCase{9, 3, {3, 3, 3}}, SplitCase{9, 2, {5, 4}},
                                           SplitCase{7, 3, {3, 2, 2}}, SplitCase{5, 9, {1, 1, 1, 1, 1}},
                                           SplitCase{9, 0, {9}}, SplitCase{0, 3, {0}}));

TEST(ReplyShaper, WithoutFaultsSendsTheReplyAsItIs) {
    ReplyShaper shaper({}, 1);
    for (int i = 0; i < 5; ++i) {
        const auto segments = shaper.Shape(kReply);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].bytes, kReply);
        EXPECT_EQ(segments[0].delayBefore, milliseconds(0));
    }
}

// Which of the first nine replies are dropped and which carry a bad CRC.
struct CountCase {
    unsigned dropEvery;
    unsigned badCrcEvery;
    std::string expected;  // per reply: '.' as is, 'd' dropped, 'c' bad CRC
};

class EveryNth : public ::testing::TestWithParam<CountCase> {};

TEST_P(EveryNth, CountsAllRepliesFromOne) {
    FaultSettings faults;
    faults.dropEvery = GetParam().dropEvery;
    faults.badCrcEvery = GetParam().badCrcEvery;
    ReplyShaper shaper(faults, 1);
    std::string seen;
    for (int i = 0; i < 9; ++i) {
        const auto sent = Joined(shaper.Shape(kReply));
        if (sent.empty()) {
            seen += 'd';
        } else if (!HasValidCrc(sent)) {
            EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 2, sent.begin())) << "only the CRC changes";
            seen += 'c';
        } else {
            EXPECT_EQ(sent, kReply);
            seen += '.';
        }
    }
    EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryNth,
                         ::testing::Values(CountCase{3, 0, "..d..d..d"}, CountCase{0, 2, ".c.c.c.c."},
                                           CountCase{1, 0, "ddddddddd"}, CountCase{0, 1, "ccccccccc"},
                                           CountCase{3, 2, ".cdc.d.cd"}));

TEST(ReplyShaper, PiecesAreSeparatedByTheGap) {
    FaultSettings faults;
    faults.pieces = 3;
    faults.gap = milliseconds(40);
    ReplyShaper shaper(faults, 1);
    const auto segments = shaper.Shape(kReply);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].delayBefore, milliseconds(0));
    EXPECT_EQ(segments[1].delayBefore, milliseconds(40));
    EXPECT_EQ(segments[2].delayBefore, milliseconds(40));
    EXPECT_EQ(Joined(segments), kReply);
}

TEST(ReplyShaper, NoiseFollowsEachSentReply) {
    FaultSettings faults;
    faults.noiseBytes = 16;
    faults.dropEvery = 2;
    ReplyShaper shaper(faults, 7);
    const auto first = shaper.Shape(kReply);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].bytes, kReply);
    EXPECT_EQ(first[1].bytes.size(), 16u);
    EXPECT_TRUE(shaper.Shape(kReply).empty()) << "a dropped reply brings no noise";
    const auto third = shaper.Shape(kReply);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_NE(third[1].bytes, first[1].bytes) << "noise is random, not a fixed pattern";
}

// Stray bytes go right before the reply, whatever else is done to it.
struct StrayCase {
    const char* what;
    FaultSettings faults;
    std::string layout;  // segments as "size@delay", the stray bytes first; "" for nothing sent
};

class StrayBytes : public ::testing::TestWithParam<StrayCase> {};

bool IsStray(std::uint8_t byte) { return std::ranges::find(kStrayBytes, byte) != std::end(kStrayBytes); }

TEST_P(StrayBytes, ComeRightBeforeTheReply) {
    const FaultSettings& faults = GetParam().faults;
    ReplyShaper shaper(faults, 3);
    const auto segments = shaper.Shape(kReply);
    std::string layout;
    for (const Segment& s : segments) {
        layout += layout.empty() ? "" : " ";
        layout += std::to_string(s.bytes.size()) + "@" + std::to_string(s.delayBefore.count());
    }
    EXPECT_EQ(layout, GetParam().layout);
    if (segments.empty()) return;
    const auto sent = Joined(segments);
    const auto stray = std::span(sent).first(faults.strayBytesBefore);
    EXPECT_TRUE(std::ranges::all_of(stray, IsStray)) << Hex(stray);
    const auto reply = std::span(sent).subspan(faults.strayBytesBefore, kReply.size());
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 2, reply.begin())) << Hex(reply);
    EXPECT_EQ(HasValidCrc(reply), faults.badCrcEvery == 0) << "the CRC spoiled is the reply's, not a stray byte";
}

FaultSettings Faults(unsigned before, unsigned pieces = 1, unsigned after = 0, unsigned dropEvery = 0,
                     unsigned badCrcEvery = 0) {
    FaultSettings faults;
    faults.strayBytesBefore = before;
    faults.pieces = pieces;
    faults.gap = milliseconds(pieces > 1 ? 40 : 0);
    faults.noiseBytes = after;
    faults.dropEvery = dropEvery;
    faults.badCrcEvery = badCrcEvery;
    return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrayBytes,
    ::testing::Values(StrayCase{"alone", Faults(3), "3@0 9@0"},
                      StrayCase{"one", Faults(1), "1@0 9@0"},
                      StrayCase{"the gap only between pieces", Faults(2, 3), "2@0 3@0 3@40 3@40"},
                      StrayCase{"noise after too", Faults(2, 1, 4), "2@0 9@0 4@0"},
                      StrayCase{"bad CRC", Faults(2, 1, 0, 0, 1), "2@0 9@0"},
                      StrayCase{"dropped reply", Faults(5, 1, 0, 1), ""}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The stray bytes vary within their set, and a seed repeats them.
TEST(StrayBytes, FollowTheSeed) {
    const auto strayOf = [](std::uint32_t seed) {
        ReplyShaper shaper(Faults(64), seed);
        return shaper.Shape(kReply).front().bytes;
    };
    const auto stray = strayOf(11);
    EXPECT_TRUE(std::ranges::all_of(stray, IsStray)) << Hex(stray);
    EXPECT_GT(std::set(stray.begin(), stray.end()).size(), 1u) << "not one fixed byte: " << Hex(stray);
    EXPECT_EQ(strayOf(11), stray);
    EXPECT_NE(strayOf(12), stray);
}

}  // namespace
}  // namespace qh::sim::test
