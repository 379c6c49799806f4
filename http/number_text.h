#pragma once
// Numbers in Prometheus' text format: JSON's shortest form, and NaN, +Inf
// and -Inf, which JSON has not.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qh {

std::string NumberText(double value);

// NumberText's characters without a string of their own, for the long
// texts that append thousands of them (/metrics of a whole bus).
struct NumberChars {
    std::array<char, 32> chars{};
    std::size_t size = 0;
    [[nodiscard]] std::string_view View() const { return {chars.data(), size}; }
};
NumberChars NumberCharsOf(double value);

// `value` rounded to `decimals` places (an age in seconds to the millisecond).
double RoundedTo(double value, int decimals);

}  // namespace qh
