// Numeric-text rules: what counts as a number, whole part, rounded value and
// the exact two-decimal sums shown in the read-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "protocol/numeric_text.h"

namespace qh {
namespace {

using namespace std::string_literals;

const std::string kMillionOnes(1'000'000, '1');

// ---- what counts as numeric

TEST(IsNumeric, AcceptedForms) {
    const std::string accepted[] = {
        "0", "12", "007", " 12 ", "\t-3\t", " \t+4 \t", "2.5", "-2.5", ".5", "5.", "-.5", "+.5",
        "1e2", "1E2", "1e+2", "1e-2", "-1.5e3", "1.e3", ".5E-1", "0e0",
        "1e999999", "1e-999999", "1e99999999999999999999", "-1e-99999999999999999999", kMillionOnes,
    };
    for (const auto& text : accepted) EXPECT_TRUE(IsNumeric(text)) << text.substr(0, 40);
}

TEST(IsNumeric, RejectedForms) {
    const std::string rejected[] = {
        "", " ", "\t", "  \t ", "-", "+", ".", "-.", "+.", "e5", "E5", ".e5", "1e", "1e+", "1e-", "1E",
        "1,000", "1,5", "0x10", "&H10", "&h10", "\xEF\xBC\x91\xEF\xBC\x92" /* full-width 12 */,
        "1 2", "- 1", "1 e5", "1e 5", "inf", "-inf", "nan", "Infinity", "+-1", "-+1", "--1", "1e5.5", "1..2",
        "1.2.3", "1e5e5", "1e--5", "12abc", "abc", "1\n", "\n1", "1\r", "1\v", "1\f",
        "1\0"s, "\0"s "1", "1\0"s "2", "\xE6\xB8\xA9\xE5\xBA\xA6" /* CJK */, "1\xE2\x80\x83" /* em space */,
        "\xFF\xFE", "1\xC0", "\x80" "5", "$5", "5%", "(5)", "5-", "1d2", "1e2f",
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(IsNumeric(text)) << '"' << text << '"';
        EXPECT_FALSE(WholePart(text).has_value()) << text;
        EXPECT_FALSE(RoundedValue(text).has_value()) << text;
        EXPECT_FALSE(TwoDecimalSum(text, 0).has_value()) << text;
    }
}

// Independent oracle: once blanks are trimmed and only digits, signs, points
// and e/E remain, the text is numeric exactly when strtod (C locale) takes all
// of it.
bool ReferenceIsNumeric(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (trimmed.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    std::strtod(trimmed.c_str(), &end);
    return end == trimmed.c_str() + trimmed.size();
}

TEST(IsNumeric, AgreesWithStrtodOnRandomTexts) {
    const std::string alphabet = "0123456789..--++eE \tx";
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 8);
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        for (int n = length(rng); n > 0; --n) text.push_back(alphabet[pick(rng)]);
        ASSERT_EQ(IsNumeric(text), ReferenceIsNumeric(text)) << '"' << text << '"';
    }
}

// ---- whole part (floor) and rounded value (halves to even)

struct IntCase {
    std::string text;
    std::int64_t value;
};

TEST(WholePart, IsTheFloor) {
    const IntCase cases[] = {
        {"2.7", 2}, {"1.9", 1}, {"2.9", 2}, {"49.9", 49}, {"60000.7", 60000}, {"255", 255}, {"256", 256},
        {"0", 0}, {"-0", 0}, {"-0.0", 0}, {"0.5", 0}, {".5", 0}, {"5.", 5}, {" 7 ", 7},
        {"-0.5", -1}, {"-.5", -1}, {"-2", -2}, {"-2.0", -2}, {"-2.1", -3}, {"-1", -1},
        {"1e2", 100}, {"1.5e1", 15}, {"25e-1", 2}, {"-25e-1", -3}, {"0.0001e4", 1}, {"123e-3", 0},
        {"0.99999999999999999999999", 0}, {"-3.00000000000000000001", -4}, {"00000000000000000000000012", 12},
        {"999999999999999", 999'999'999'999'999}, {"-999999999999999.5", -kSaturation},
        {"1000000000000000", kSaturation}, {"1000000000000001", kSaturation}, {"-1000000000000001", -kSaturation},
        {"123456789012345678901234567890", kSaturation},
        {"1e999999", kSaturation}, {"-1e999999", -kSaturation}, {"1e-999999", 0}, {"-1e-999999", -1},
        {"1e99999999999999999999", kSaturation}, {"-1e99999999999999999999", -kSaturation},
        {"1e-99999999999999999999", 0}, {"-1e-99999999999999999999", -1}, {"0e99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WholePart(c.text), c.value) << c.text;
}

TEST(RoundedValue, IsNearestWithHalvesToEven) {
    const IntCase cases[] = {
        {"2.5", 2}, {"3.5", 4}, {"4.4", 4}, {"0.5", 0}, {"1.5", 2}, {"50.5", 50}, {"60000.7", 60001},
        {"255.5", 256}, {"254.5", 254}, {"2.50000000000000000001", 3}, {"2.49999999999999999999", 2},
        {"-0.6", -1}, {"-0.5", 0}, {"-2.5", -2}, {"-3.5", -4}, {"-0.4", 0}, {"-1.5", -2},
        {"25e-1", 2}, {"35e-1", 4}, {"9.5e-1", 1}, {"0.05", 0}, {"5e-1", 0}, {"15e-1", 2}, {".5", 0}, {"5.", 5},
        {"1e-999999", 0}, {"1e999999", kSaturation}, {"-1e99999999999999999999", -kSaturation},
        {"999999999999999.4", 999'999'999'999'999}, {"999999999999999.5", kSaturation},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundedValue(c.text), c.value) << c.text;
}

// For short texts a double holds every value closely enough that floor and
// round-half-even of the parsed double are the exact answers.
TEST(WholePartAndRoundedValue, AgreeWithDoublesOnShortTexts) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> count(1, 6);
    std::uniform_int_distribution<int> exponent(-3, 3);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int round = 0; round < 20000; ++round) {
        std::string digits;
        for (int n = count(rng); n > 0; --n) digits.push_back(static_cast<char>('0' + digit(rng)));
        const auto point = static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, digits.size())(rng));
        std::string text = (coin(rng) ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
        if (text == "." || text == "-.") continue;
        if (coin(rng)) text += "e" + std::to_string(exponent(rng));
        const double value = std::stod(text);
        ASSERT_EQ(WholePart(text), static_cast<std::int64_t>(std::floor(value))) << text;
        ASSERT_EQ(RoundedValue(text), static_cast<std::int64_t>(std::nearbyint(value))) << text;
    }
}

TEST(IsByteValue, ZeroTo255) {
    EXPECT_FALSE(IsByteValue(-1));
    EXPECT_TRUE(IsByteValue(0));
    EXPECT_TRUE(IsByteValue(255));
    EXPECT_FALSE(IsByteValue(256));
    EXPECT_FALSE(IsByteValue(kSaturation));
    EXPECT_FALSE(IsByteValue(-kSaturation));
}

// ---- two-decimal texts

struct SumCase {
    std::string text;
    std::int64_t hundredths;
    std::optional<std::string> expected;
};

TEST(TwoDecimalSum, ExactDecimalSumRoundedHalfAwayFromZero) {
    const SumCase cases[] = {
        {"0", 2530, "25.30"}, {"0", 50, "0.50"}, {"0", -320, "-3.20"}, {"0", 0, "0.00"},
        {"-0.5", 2530, "24.80"}, {"2", 4500, "47.00"}, {"1e2", 2530, "125.30"}, {" 1 ", 0, "1.00"},
        {".5", 0, "0.50"}, {"-.5", 0, "-0.50"}, {"5.", 1, "5.01"}, {"-0", 0, "0.00"},
        {"0.005", 0, "0.01"}, {"-0.005", 0, "-0.01"}, {"0.004", 0, "0.00"}, {"-0.004", 0, "0.00"},
        {"2.345", 0, "2.35"}, {"-2.345", 0, "-2.35"}, {"2.3449999999", 0, "2.34"}, {"99.995", 0, "100.00"},
        {"0.0049999999999999999999", 0, "0.00"}, {"0.00500000000000000000001", 0, "0.01"},
        {"0.996", -100, "0.00"}, {"0.994", -100, "-0.01"}, {"0.995", -100, "-0.01"}, {"-0.995", 100, "0.01"},
        {"-0.994", 100, "0.01"}, {"-0.996", 100, "0.00"}, {"-25.3", 2530, "0.00"}, {"-25.305", 2530, "-0.01"},
        {"-25.304", 2530, "0.00"}, {"-100", 2530, "-74.70"}, {"1.5e-1", 0, "0.15"}, {"12345e-2", 0, "123.45"},
        {"1e-999999", 0, "0.00"}, {"-1e-999999", 0, "0.00"}, {"-1e-999999", 1, "0.01"}, {"1e-999999", -1, "-0.01"},
        {"0", 2000000, "20000.00"},
        {"0", std::numeric_limits<std::int64_t>::max(), "92233720368547758.07"},
        {"0", std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
        {"1e301", 0, std::nullopt}, {"-1e301", 0, std::nullopt}, {"1.0000001e300", 0, std::nullopt},
        {"1e999999", 0, std::nullopt}, {"1e99999999999999999999", 0, std::nullopt}, {kMillionOnes, 0, std::nullopt},
        {"abc", 0, std::nullopt}, {"", 2530, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TwoDecimalSum(c.text, c.hundredths), c.expected) << c.text << " + " << c.hundredths;
}

TEST(TwoDecimalSum, LimitOf1e300IsInclusive) {
    const std::string zeros(300, '0');
    EXPECT_EQ(TwoDecimalSum("1e300", 0), "1" + zeros + ".00");
    EXPECT_EQ(TwoDecimalSum("-1e300", 5), "-" + std::string(300, '9') + ".95");
    EXPECT_EQ(TwoDecimalSum("1e300", -1), std::string(300, '9') + ".99");
    EXPECT_EQ(TwoDecimalSum("0.1e301", 0), "1" + zeros + ".00");
    EXPECT_FALSE(TwoDecimalSum("1" + zeros + ".001", 0).has_value());
}

// Reference: for texts with few digits and a small exponent the value times
// 1e8 is a whole number, so the sum can be rounded with integer arithmetic.
TEST(TwoDecimalSum, AgreesWithScaledIntegersOnShortTexts) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::int64_t> mantissa(-999'999, 999'999);
    std::uniform_int_distribution<int> exponent(-8, 4);
    std::uniform_int_distribution<std::int64_t> hundredths(-30'000, 30'000);
    for (int round = 0; round < 20000; ++round) {
        const std::int64_t m = mantissa(rng);
        const int e = exponent(rng);
        const std::int64_t h = hundredths(rng);
        const std::string text = std::to_string(m) + "e" + std::to_string(e);
        std::int64_t scaled = m;  // value x 1e8
        for (int i = 0; i < e + 8; ++i) scaled *= 10;
        scaled += h * 1'000'000;
        const std::int64_t magnitude = (scaled < 0 ? -scaled : scaled);
        const std::int64_t rounded = (magnitude + 500'000) / 1'000'000;  // halves away from zero
        const bool negative = scaled < 0 && rounded != 0;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", negative ? "-" : "", static_cast<long long>(rounded / 100),
                      static_cast<long long>(rounded % 100));
        ASSERT_EQ(TwoDecimalSum(text, h), std::string(buffer)) << text << " + " << h;
    }
}

// A correction box's short text ("-0.5", " 1.25") is summed in integers; the
// same value written with an exponent takes the decimal road. Both agree, at
// the edges of the short road (15 digits, |hundredths| of 1e5) and on
// either side of every half.
TEST(TwoDecimalSum, ShortTextsAgreeWithTheDecimalRoad) {
    const char* texts[] = {"0",     "-0",     "+0",       "-0.005",  "0.005",   "-0.004999", "0.00499", "-0.015",
                           "-0.5",  " 1.25",  "2.5\t",    "-.5",     "5.",      "-3",        "0.0000001",
                           "999999999999999", "-99999999999999.9", "0.000000000000005", "-1.000000000000005",
                           "1234567890123456", "12.345", "-12.345", "655.35", "-455.355", "00000000000000000001"};
    const std::int64_t sums[] = {0, 1, -1, 5, -5, 50, -50, 2530, 20000, -45535, 99'999, -99'999, 100'000, -100'000};
    for (const char* text : texts) {
        for (const std::int64_t h : sums) {
            std::string longhand = text;  // "e0" before any trailing blank
            longhand.insert(longhand.find_last_not_of(" \t") + 1, "e0");
            ASSERT_EQ(TwoDecimalSum(text, h), TwoDecimalSum(longhand, h)) << text << " + " << h;
        }
    }
    const std::pair<const char*, const char*> edges[] = {
        {"-0.005", "-0.01"}, {"0.005", "0.01"}, {"-0.004999", "0.00"}, {"-0", "0.00"}, {"-0.0049", "0.00"},
        {"999999999999999", "999999999999999.00"}, {"-.5", "-0.50"},
    };
    for (const auto& [text, shown] : edges) EXPECT_EQ(TwoDecimalSum(text, 0), shown) << text;
    EXPECT_EQ(TwoDecimalSum("-0.5", 50), "0.00");
    EXPECT_EQ(TwoDecimalSum("-0.505", 50), "-0.01");
    std::mt19937 rng(4317);
    std::uniform_int_distribution<std::int64_t> mantissa(-999'999'999, 999'999'999);
    std::uniform_int_distribution<int> point(0, 12);
    std::uniform_int_distribution<std::int64_t> hundredths(-99'999, 99'999);
    for (int round = 0; round < 20000; ++round) {
        std::string digits = std::to_string(mantissa(rng));
        const int at = std::min<int>(point(rng), static_cast<int>(digits.size()));
        digits.insert(digits.size() - static_cast<std::size_t>(at), ".");
        const std::int64_t h = hundredths(rng);
        ASSERT_EQ(TwoDecimalSum(digits, h), TwoDecimalSum(digits + "E+0", h)) << digits << " + " << h;
    }
}

TEST(TwoDecimalText, HundredthsAsText) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {50, "0.50"}, {2530, "25.30"}, {-200, "-2.00"},
        {20000, "200.00"}, {-45535, "-455.35"}, {-2, "-0.02"}, {100, "1.00"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& [hundredths, text] : cases) EXPECT_EQ(TwoDecimalText(hundredths), text) << hundredths;
}

// ---- hostile texts: no crash, overflow or hang, and still exact

TEST(HostileTexts, MegabyteOfDigits) {
    EXPECT_TRUE(IsNumeric(kMillionOnes));
    EXPECT_EQ(WholePart(kMillionOnes), kSaturation);
    EXPECT_EQ(RoundedValue("-" + kMillionOnes), -kSaturation);

    const std::string tinyPositive = "0." + std::string(1'000'000, '0') + "1";
    EXPECT_EQ(WholePart(tinyPositive), 0);
    EXPECT_EQ(WholePart("-" + tinyPositive), -1);
    EXPECT_EQ(RoundedValue(tinyPositive), 0);
    EXPECT_EQ(TwoDecimalSum(tinyPositive, 2530), "25.30");
    EXPECT_EQ(TwoDecimalSum("-" + tinyPositive, 0), "0.00");

    const std::string justAboveHalf = "2.5" + std::string(1'000'000, '0') + "1";
    EXPECT_EQ(RoundedValue(justAboveHalf), 3);
    const std::string nines = "0." + std::string(1'000'000, '9');
    EXPECT_EQ(WholePart(nines), 0);
    EXPECT_EQ(RoundedValue(nines), 1);
    EXPECT_EQ(TwoDecimalSum(nines, 0), "1.00");

    const std::string hugeExponent = "1e" + std::string(1'000'000, '9');
    EXPECT_EQ(WholePart(hugeExponent), kSaturation);
    EXPECT_EQ(WholePart("1e-" + std::string(1'000'000, '9')), 0);
    EXPECT_FALSE(IsNumeric(std::string(1'000'000, ' ')));
    EXPECT_FALSE(IsNumeric(kMillionOnes + "x"));
    EXPECT_FALSE(IsNumeric(std::string(1'000'000, '.')));
}

TEST(HostileTexts, ManyLeadingZerosAndLargeExponentCancel) {
    // 0.000...0001e1000001 is 10: the exponent is exact, not clamped early
    const std::string text = "0." + std::string(999'999, '0') + "1e1000001";
    EXPECT_EQ(WholePart(text), 10);
    EXPECT_EQ(TwoDecimalSum(text, 5), "10.05");
    const std::string big = std::string(500, '1') + "e-498";
    EXPECT_EQ(WholePart(big), 11);
    EXPECT_EQ(RoundedValue(big), 11);
}

}  // namespace
}  // namespace qh
