// Decoding of measurement replies into read-out texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/decode_readings.h"
#include "protocol/numeric_text.h"

namespace qh {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kRow1{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66};  // 2530, 4500
const Bytes kRow3{0x01, 0x03, 0x04, 0xFF, 0x38, 0xFF, 0xFF, 0x4A, 0x5A};  // 65336, 65535
const Bytes kRow4{0x01, 0x03, 0x04, 0x4E, 0x20, 0x4E, 0x21, 0x19, 0x69};  // 20000, 20001
const Bytes kRow5{0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44};              // 0

struct Expected {
    std::int64_t slot;
    std::uint16_t raw;
    std::optional<std::string> text;
    bool invalid = false;
};

struct DecodeCase {
    std::string name;
    Bytes bytes;
    std::int16_t replyLen = 9;
    std::string start = "0";
    std::string tAdj = "0";
    std::string hAdj = "0";
    std::vector<Expected> readings;
    int invalidCount = 0;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

const std::vector<Expected> kRow1Readings{{0, 2530, "25.30"}, {1, 4500, "45.00"}};
const std::vector<Expected> kOffTheReadOuts{{-4, 2530, std::nullopt}, {-3, 4500, std::nullopt}};

std::vector<DecodeCase> Cases() {
    return {
        // the worked rows
        {"Row01_Plain", kRow1, 9, "0", "0", "0", kRow1Readings, 0},
        {"Row02_Corrections", kRow1, 9, "0", "-0.5", "2", {{0, 2530, "24.80"}, {1, 4500, "47.00"}}, 0},
        {"Row03_NegativeAndInvalid", kRow3, 9, "0", "1", "0", {{0, 65336, "-2.00"}, {1, 65535, "0", true}}, 1},
        {"Row04_Boundaries", kRow4, 9, "0", "0", "0", {{0, 20000, "200.00"}, {1, 20001, "-455.35"}}, 0},
        {"Row05_OneRegisterStart1", kRow5, 7, "1", "0", "0", {{0, 0, "0.00"}}, 0},
        {"Row06_TemperatureCorrectionNotNumeric", kRow1, 9, "0", "abc", "0", {{0, 2530, std::nullopt}, {1, 4500, "45.00"}}, 0},
        {"Row07_StartMinus1", kRow1, 9, "-1", "0", "0", kOffTheReadOuts, 0},
        {"Row08_StartMinus1InvalidStillCounts", kRow3, 9, "-1", "0", "0",
         {{-4, 65336, std::nullopt}, {-3, 65535, std::nullopt, true}}, 1},
        {"Row09_Start2", kRow1, 9, "2", "0", "0", kRow1Readings, 0},
        {"Row09_Start5", kRow1, 9, "5", "0", "0", kRow1Readings, 0},
        {"Row09_Start1_9", kRow1, 9, "1.9", "0", "0", kRow1Readings, 0},
        {"Row09_StartAbc", kRow1, 9, "abc", "0", "0", kRow1Readings, 0},
        {"Row10_StartMinusHalf", kRow1, 9, "-0.5", "0", "0", kOffTheReadOuts, 0},
        {"Row11_SecondRegisterIncomplete", Prefix(kRow1, 6), 9, "0", "0", "0", {{0, 2530, "25.30"}}, 0},
        {"Row12_SecondRegisterAndCrcMissing", Prefix(kRow1, 5), 9, "0", "0", "0", {{0, 2530, "25.30"}}, 0},
        {"Row13_FurtherBytesIgnored", Concat(kRow1, {0x4E, 0x20, 0xFF, 0xFF}), 9, "0", "0", "0", kRow1Readings, 0},
        {"Row14_NoBytes", {}, 9, "0", "0", "0", {}, 0},
        {"Row15_ReplyLen5", kRow1, 5, "0", "0", "0", {}, 0},

        // first slot
        {"StartEmpty", kRow1, 9, "", "0", "0", kRow1Readings, 0},
        {"StartHalf", kRow1, 9, "0.5", "0", "0", kRow1Readings, 0},
        {"StartHugePositive", kRow1, 9, "1e999999", "0", "0", kRow1Readings, 0},
        {"StartMinus2", kRow1, 9, "-2", "0", "0", {{-6, 2530, std::nullopt}, {-5, 4500, std::nullopt}}, 0},
        {"StartHugeNegative", kRow1, 9, "-1e999999", "0", "0",
         {{(-kSaturation - 1) * 2, 2530, std::nullopt}, {(-kSaturation - 1) * 2 + 1, 4500, std::nullopt}}, 0},

        // corrections
        {"HumidityCorrectionNotNumeric", kRow1, 9, "0", "0", "1,5", {{0, 2530, "25.30"}, {1, 4500, std::nullopt}}, 0},
        {"BothCorrectionsEmpty", kRow1, 9, "0", "", "", {{0, 2530, std::nullopt}, {1, 4500, std::nullopt}}, 0},
        {"CorrectionsHexAndFullWidth", kRow1, 9, "0", "0x10", "\xEF\xBC\x91", {{0, 2530, std::nullopt}, {1, 4500, std::nullopt}}, 0},
        {"CorrectionBeyond1e300", kRow1, 9, "0", "1e301", "-1e999999", {{0, 2530, std::nullopt}, {1, 4500, std::nullopt}}, 0},
        {"NegativeAndInvalidNeedNoCorrection", kRow3, 9, "0", "abc", "abc", {{0, 65336, "-2.00"}, {1, 65535, "0", true}}, 1},
        {"NegativeIgnoresNumericCorrection", kRow4, 9, "0", "5", "5", {{0, 20000, "205.00"}, {1, 20001, "-455.35"}}, 0},
        {"CorrectionWithManyDecimals", kRow1, 9, "0", "0.004", "-0.006", {{0, 2530, "25.30"}, {1, 4500, "44.99"}}, 0},
        {"CorrectionHalfHundredthAwayFromZero", kRow1, 9, "0", "0.005", "-0.005", {{0, 2530, "25.31"}, {1, 4500, "45.00"}}, 0},
        {"CorrectedToZeroHasNoMinus", kRow1, 9, "0", "-25.304", "-45", {{0, 2530, "0.00"}, {1, 4500, "0.00"}}, 0},
        {"CorrectedBelowZero", kRow1, 9, "0", "-30", "-45.5", {{0, 2530, "-4.70"}, {1, 4500, "-0.50"}}, 0},
        {"CorrectionWithBlanksAndExponent", kRow1, 9, "0", " 1e1 ", "\t-1.5E-1", {{0, 2530, "35.30"}, {1, 4500, "44.85"}}, 0},

        // ReplyLen and the length actually received
        {"ReplyLen7DecodesOne", kRow1, 7, "0", "0", "0", {{0, 2530, "25.30"}}, 0},
        {"ReplyLen6DecodesOne", kRow1, 6, "0", "0", "0", {{0, 2530, "25.30"}}, 0},
        {"ReplyLen8DecodesTwo", kRow1, 8, "0", "0", "0", kRow1Readings, 0},
        {"ReplyLenZero", kRow1, 0, "0", "0", "0", {}, 0},
        {"ReplyLenNegative", kRow1, -1, "0", "0", "0", {}, 0},
        {"ReplyLenMinimum", kRow1, INT16_MIN, "0", "0", "0", {}, 0},
        {"ReplyLen11OnlyReceivedRegisters", kRow1, 11, "0", "0", "0",
         {{0, 2530, "25.30"}, {1, 4500, "45.00"}, {2, 0x5466, std::nullopt}}, 0},
        {"ReplyLenMaximumShortReply", kRow3, INT16_MAX, "0", "0", "0",
         {{0, 65336, "-2.00"}, {1, 65535, "0", true}, {2, 0x4A5A, std::nullopt}}, 1},
        {"OnlyFourBytes", Prefix(kRow1, 4), 9, "0", "0", "0", {}, 0},
        {"OneByte", Prefix(kRow1, 1), 9, "0", "0", "0", {}, 0},
        {"ValuesBelowAndAbove20000", {1, 3, 4, 0x00, 0x01, 0xFF, 0xFE}, 7, "0", "0", "0", {{0, 1, "0.01"}}, 0},
        {"SmallestNegative", {1, 3, 4, 0xFF, 0xFE, 0x80, 0x00, 0, 0}, 9, "0", "0", "0",
         {{0, 65534, "-0.02"}, {1, 32768, "-327.68"}}, 0},
    };
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheExpectedReadings) {
    const DecodeCase& c = GetParam();
    const DecodeResult result = DecodeReadings(c.bytes, c.replyLen, c.start, c.tAdj, c.hAdj);
    ASSERT_EQ(result.Readings.size(), c.readings.size());
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
        SCOPED_TRACE("register " + std::to_string(i));
        const RegisterReading& got = result.Readings[i];
        const Expected& want = c.readings[i];
        EXPECT_EQ(got.Slot, want.slot);
        EXPECT_EQ(got.RawValue, want.raw);
        EXPECT_EQ(got.Invalid, want.invalid);
        EXPECT_EQ(got.DisplayText, want.text);
    }
    EXPECT_EQ(result.InvalidCount, c.invalidCount);
}

INSTANTIATE_TEST_SUITE_P(Replies, DecodeTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeReadings, OverLongReplyIsBoundedByReplyLen) {
    // 70000 bytes of 0x11: ReplyLen 32767 allows offsets 3 to 32763
    const Bytes bytes(70000, 0x11);
    const DecodeResult result = DecodeReadings(bytes, INT16_MAX, "0", "0", "0");
    ASSERT_EQ(result.Readings.size(), 16381u);
    EXPECT_EQ(result.Readings[0].DisplayText, "43.69");  // 0x1111 = 4369
    EXPECT_EQ(result.Readings[1].DisplayText, "43.69");
    EXPECT_EQ(result.Readings.back().Slot, 16380);
    EXPECT_FALSE(result.Readings.back().DisplayText.has_value());
    EXPECT_EQ(result.InvalidCount, 0);
}

TEST(DecodeReadings, ReceivedLengthBoundsALargeReplyLen) {
    // 1000 bytes of FF: registers at offsets 3 to 997, every one invalid
    const Bytes bytes(1000, 0xFF);
    const DecodeResult result = DecodeReadings(bytes, 5000, "0", "abc", "abc");
    ASSERT_EQ(result.Readings.size(), 498u);
    EXPECT_EQ(result.InvalidCount, 498);
    EXPECT_EQ(result.Readings[0].DisplayText, "0");
    EXPECT_EQ(result.Readings[1].DisplayText, "0");
    EXPECT_FALSE(result.Readings[2].DisplayText.has_value());
}

TEST(DecodeReadings, EveryRegisterValueOnBothSlots) {
    for (int v = 0; v <= 65535; ++v) {
        const auto hi = static_cast<std::uint8_t>(v >> 8);
        const auto lo = static_cast<std::uint8_t>(v & 0xFF);
        const Bytes bytes{1, 3, 4, hi, lo, hi, lo, 0, 0};
        const DecodeResult result = DecodeReadings(bytes, 9, "0", "0", "0");
        ASSERT_EQ(result.Readings.size(), 2u);
        const std::string expected = v == 65535 ? "0" : TwoDecimalText(v <= 20000 ? v : v - 65536);
        ASSERT_EQ(result.Readings[0].DisplayText, expected) << v;
        ASSERT_EQ(result.Readings[1].DisplayText, expected) << v;
        ASSERT_EQ(result.InvalidCount, v == 65535 ? 2 : 0);
    }
}

}  // namespace
}  // namespace qh
