#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qh::sim::test
