#include "chart/time_arg.h"

#include "poll/csv_log_reader.h"

namespace qh {

namespace {

std::optional<std::int64_t> UnitMs(char unit)
{
    switch (unit) {
    case 's': return 1000;
    case 'm': return 60 * 1000;
    case 'h': return 3600 * 1000;
    case 'd': return 24 * 3600 * 1000;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<TimeArg> ParseTimeArg(std::string_view text)
{
    if (text.empty() || text.front() != '-') {
        const auto ms = ParseRfc3339Ms(text);
        if (!ms)
            return std::nullopt;
        return TimeArg{*ms, false};
    }

    text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    constexpr std::int64_t kLimitMs = 100LL * 366 * 24 * 3600 * 1000;  // a century back is plenty
    std::int64_t total = 0;
    while (!text.empty()) {
        std::int64_t number = 0;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            number = number * 10 + (text[digits] - '0');
            if (number > kLimitMs)
                return std::nullopt;
            ++digits;
        }
        if (digits == 0 || digits == text.size())
            return std::nullopt;  // a unit must follow each number
        const auto unit = UnitMs(text[digits]);
        if (!unit || number > kLimitMs / *unit)
            return std::nullopt;
        total += number * *unit;
        if (total > kLimitMs)
            return std::nullopt;
        text.remove_prefix(digits + 1);
    }
    return TimeArg{-total, true};
}

}  // namespace qh
