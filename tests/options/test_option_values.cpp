// Option values of qh7421d-cli: whole numbers and durations.
#include <gtest/gtest.h>

#include <optional>

#include "cli/option_values.h"

namespace qh::cli {
namespace {


TEST(ParseDuration, UnitsAndLimits) {
    const struct {
        const char* text;
        std::optional<qint64> ms;
    } cases[] = {
        {"90s", 90'000}, {"10m", 600'000}, {"2h", 7'200'000}, {"500ms", 500}, {"90", 90'000}, {"0s", 0},
        {"8784h", 8784LL * 3'600'000},  // a leap year
        {"8785h", std::nullopt}, {"999999999999h", std::nullopt}, {"", std::nullopt}, {"1.5h", std::nullopt},
        {"-5s", std::nullopt}, {"5x", std::nullopt}, {"5 s", std::nullopt}, {"s", std::nullopt}, {"5S", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDuration(QString::fromLatin1(c.text)), c.ms) << c.text;
}

TEST(ParseWholeNumber, DecimalOnly) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"12", 12}, {"+3", 3}, {"-4", -4}, {"007", 7}, {"999999999999999999", 999999999999999999LL},
        {"9999999999999999999", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1e3", std::nullopt},
        {"0x10", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

}  // namespace
}  // namespace qh::cli
