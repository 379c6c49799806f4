#include "http/number_text.h"

#include <charconv>
#include <cmath>

namespace qh {

std::string NumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    if (value == 0) return "0";  // not "-0"
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string NumberText(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return NumberText(std::round(value * scale) / scale);
}

}  // namespace qh
