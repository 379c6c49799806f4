#pragma once
// Reading an option's value: whole numbers within a range, durations and
// corrections, with messages that name the option and what it accepts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "options/option_spec.h"
#include "protocol/result.h"

namespace qh {

// Decimal digits with an optional sign; nothing for anything else or beyond
// 18 digits.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// "90s", "10m", "2h", "500ms" or bare seconds ("90"), as milliseconds; at
// most a year. Nothing for anything else.
std::optional<std::int64_t> ParseDuration(std::string_view text);

// "--name must be a whole number from low to high (got "text")".
std::string RangeError(std::string_view name, std::int64_t low, std::int64_t high, std::string_view text);

// The value of a Whole option within its range, else what it accepts.
Result<std::int64_t, std::string> WholeValue(const OptionSpec& spec, std::string_view text);
// The milliseconds of a Duration option, more than none.
Result<std::int64_t, std::string> DurationValue(const OptionSpec& spec, std::string_view text);
// A Decimal option's text, checked as the window's boxes take it.
Result<std::string, std::string> DecimalValue(const OptionSpec& spec, std::string_view text);

}  // namespace qh
