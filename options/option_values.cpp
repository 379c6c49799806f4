#include "options/option_values.h"

#include "protocol/numeric_text.h"

namespace qh {

namespace {

// The ASCII digits at the front of text (no more than `most`), as a number;
// `used` tells how many there were.
std::optional<std::int64_t> LeadingDigits(std::string_view text, std::size_t most, std::size_t& used) {
    std::int64_t value = 0;
    used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        if (used == most) return std::nullopt;
        value = value * 10 + (text[used] - '0');
        ++used;
    }
    if (used == 0) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view name, std::string_view rule, std::string_view text) {
    return "--" + std::string(name) + " must be " + std::string(rule) + " (got \"" + std::string(text) + "\")";
}

}  // namespace

// Hand-checked rather than with a regular expression: compiling one costs a
// one-shot run more than everything else it parses.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    std::size_t used = 0;
    const std::optional<std::int64_t> value = LeadingDigits(text, 18, used);
    if (!value || used != text.size()) return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<std::int64_t> ParseDuration(std::string_view text) {
    std::size_t used = 0;
    const std::optional<std::int64_t> count = LeadingDigits(text, 12, used);
    if (!count) return std::nullopt;
    const std::string_view unit = text.substr(used);
    const std::int64_t unitMs = unit == "ms"                 ? 1
                                : unit == "s" || unit.empty() ? 1000
                                : unit == "m"                 ? 60'000
                                : unit == "h"                 ? 3'600'000
                                                              : 0;
    constexpr std::int64_t kYearMs = 366LL * 24 * 3'600'000;
    if (unitMs == 0 || *count > kYearMs / unitMs) return std::nullopt;
    return *count * unitMs;
}

std::string RangeError(std::string_view name, std::int64_t low, std::int64_t high, std::string_view text) {
    return Quoted(name, "a whole number from " + std::to_string(low) + " to " + std::to_string(high), text);
}

Result<std::int64_t, std::string> WholeValue(const OptionSpec& spec, std::string_view text) {
    const std::optional<std::int64_t> value = ParseWholeNumber(text);
    if (!value || *value < spec.low || *value > spec.high) return Failed{RangeError(spec.name, spec.low, spec.high, text)};
    return *value;
}

Result<std::int64_t, std::string> DurationValue(const OptionSpec& spec, std::string_view text) {
    const std::optional<std::int64_t> ms = ParseDuration(text);
    if (!ms || *ms <= 0) return Failed{Quoted(spec.name, "a time such as 90s, 10m or 2h, at most a year", text)};
    return *ms;
}

Result<std::string, std::string> DecimalValue(const OptionSpec& spec, std::string_view text) {
    if (!TwoDecimalSum(std::string(text), 0)) return Failed{Quoted(spec.name, "a number such as -0.5 or 2", text)};
    return std::string(text);
}

}  // namespace qh
