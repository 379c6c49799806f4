#pragma once
// One option of a command: its name, what its value is, the range a number
// must lie in and its default, and its line of --help.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

enum class ValueKind {
    Flag,      // takes no value
    Text,      // any text
    Whole,     // a whole number within [low, high]
    Duration,  // "90s", "10m", "2h", "500ms" or seconds
    Decimal,   // a number with at most two decimals, such as -0.5
};

struct OptionSpec {
    std::string_view name;
    ValueKind kind = ValueKind::Text;
    std::string valueName;  // as --help shows the value: "N", "MS"
    std::string help;
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t fallback = 0;  // a whole number's value when not given
    std::string fallbackText;   // a Text option's value when not given
};

using OptionTable = std::vector<OptionSpec>;

// The option called `name`, or nothing.
const OptionSpec* FindOption(const OptionTable& table, std::string_view name);
// The option called `name`, which the table is known to hold.
const OptionSpec& OptionNamed(const OptionTable& table, std::string_view name);

}  // namespace qh
