// Option values as both roads read them: whole numbers, durations,
// corrections, and the messages that say what an option accepts.
#include <gtest/gtest.h>

#include <optional>

#include "options/command_options.h"
#include "options/option_values.h"
#include "options/scan_options.h"

namespace qh {
namespace {

// Tables of input text and expected result run through the option readers. The two Parse functions
// return an empty optional for text they refuse, while WholeValue, DurationValue and DecimalValue
// check the text against an option's spec and return either a value or the message for the user.
// The spec's kind decides which of those three applies. The last two tests check the option tables
// that supply the specs.
TEST(ParseDuration, UnitsAndLimits) {
    const struct {
        const char* text;
        // A number without a unit counts as seconds, so "90" and "90s" both give 90'000. The limit
        // is 366 days of 24 hours: 8784 h or 31,622,400,000 ms, too large for 32 bits. Zero is
        // taken here, though --duration itself refuses it.
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"90s", 90'000}, {"10m", 600'000}, {"2h", 7'200'000}, {"500ms", 500}, {"90", 90'000}, {"0s", 0},
        {"8784h", 8784LL * 3'600'000},  // a leap year
        {"8785h", std::nullopt}, {"999999999999h", std::nullopt}, {"", std::nullopt}, {"1.5h", std::nullopt},
        {"-5s", std::nullopt}, {"5x", std::nullopt}, {"5 s", std::nullopt}, {"s", std::nullopt}, {"5S", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text), c.ms) << c.text;
}

TEST(ParseWholeNumber, DecimalOnly) {
    const struct {
        const char* text;
        // Leading zeros do not mean octal, so "007" is 7. The longest row of nines is beyond the
        // 64-bit maximum of about 9.22e18 and must be refused, not wrapped; digits of another
        // script are refused too.
        std::optional<std::int64_t> value;
    } cases[] = {
        {"12", 12}, {"+3", 3}, {"-4", -4}, {"007", 7}, {"999999999999999999", 999999999999999999LL},
        {"9999999999999999999", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1e3", std::nullopt},
        {"0x10", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text;
}

TEST(OptionValue, RefusalsNameTheOptionAndWhatItTakes) {
    const OptionTable table = PollOptions();
    const struct {
        const char* option;
        const char* text;
        const char* message;  // empty: taken
    } cases[] = {
        {"address", "0", "--address must be a whole number from 1 to 249 (got \"0\")"},
        {"address", "249", ""},
        {"address", "250", "--address must be a whole number from 1 to 249 (got \"250\")"},
        {"baud", "4000001", "--baud must be a whole number from 1 to 4000000 (got \"4000001\")"},
        {"interval", "49", "--interval must be a whole number from 50 to 60000 (got \"49\")"},
        {"interval", "60000", ""},
        {"retries", "101", "--retries must be a whole number from 0 to 100 (got \"101\")"},
        {"gap", "0", ""},
        {"gap", "60000", ""},
        {"gap", "60001", "--gap must be a whole number from 0 to 60000 (got \"60001\")"},
        {"gap", "50ms", "--gap must be a whole number from 0 to 60000 (got \"50ms\")"},
        {"settle", "-1", "--settle must be a whole number from 0 to 60000 (got \"-1\")"},
        {"settle", "1.5", "--settle must be a whole number from 0 to 60000 (got \"1.5\")"},
        {"settle", "2000", ""},
        {"duration", "0s", "--duration must be a time such as 90s, 10m or 2h, at most a year (got \"0s\")"},
        {"duration", "1d", "--duration must be a time such as 90s, 10m or 2h, at most a year (got \"1d\")"},
        {"duration", "500ms", ""},
        {"temp-offset", "1,5", "--temp-offset must be a number such as -0.5 or 2 (got \"1,5\")"},
        {"hum-offset", "-0.25", ""},
    };
    for (const auto& c : cases) {
        const OptionSpec& spec = OptionNamed(table, c.option);
        std::string message;
        // A refusal fills the message and an accepted value leaves it empty, which is what the
        // rows with "" compare with. A kind that has no case here fails the test at once, so a row
        // for such an option needs its reader added.
        switch (spec.kind) {
        case ValueKind::Whole: if (auto v = WholeValue(spec, c.text); !v) message = v.error(); break;
        case ValueKind::Duration: if (auto v = DurationValue(spec, c.text); !v) message = v.error(); break;
        case ValueKind::Decimal: if (auto v = DecimalValue(spec, c.text); !v) message = v.error(); break;
        default: FAIL() << c.option;
        }
        EXPECT_EQ(message, c.message) << c.option << ' ' << c.text;
    }
}

TEST(OptionTables, EachCommandNamesAnOptionOnce) {
    for (const OptionTable& table : {ReadOptions(), PollOptions()})
        for (const OptionSpec& spec : table) {
            // Comparing addresses shows duplicates: with two specs of one name, the lookup would
            // return the same one for both, and the check would fail on the other.
            EXPECT_EQ(&OptionNamed(table, spec.name), &spec) << spec.name;
            // A flag must have no value name, and every other kind must have one.
            EXPECT_EQ(spec.kind == ValueKind::Flag, spec.valueName.empty()) << spec.name;
        }
    EXPECT_FALSE(FindOption(ReadOptions(), "interval"));
    EXPECT_FALSE(FindOption(PollOptions(), "json"));
}

// Every command that sends on a line keeps its pauses; not given, none.
TEST(OptionTables, TheLinesPausesAreTakenByEveryCommandAndNoneByDefault) {
    for (const OptionTable& table : {ReadOptions(), PollOptions(), ScanOptions()})
        for (const char* name : {"gap", "settle"}) {
            const OptionSpec* spec = FindOption(table, name);
            // Stops here when the option is missing, since spec is dereferenced below.
            ASSERT_TRUE(spec) << name;
            EXPECT_EQ(spec->kind, ValueKind::Whole) << name;
            EXPECT_EQ(spec->fallback, 0) << name;
            EXPECT_EQ(spec->valueName, "MS") << name;
        }
}

}  // namespace
}  // namespace qh
