#pragma once
// Numbers in Prometheus' text format: JSON's shortest form, and NaN, +Inf
// and -Inf, which JSON has not.

#include <string>

namespace qh {

std::string NumberText(double value);
// `value` rounded to `decimals` places (an age in seconds to the millisecond).
double RoundedTo(double value, int decimals);

}  // namespace qh
