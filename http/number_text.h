#pragma once
// Numbers as JSON and Prometheus' text take them: the shortest text that
// reads back as the same double (21.5, not 21.500000000000001).

#include <string>

namespace qh {

std::string NumberText(double value);
// Rounded to `decimals` places first (an age in seconds to the millisecond).
std::string NumberText(double value, int decimals);

}  // namespace qh
