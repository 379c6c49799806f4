#include "http/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/json_text.h"

namespace qh {

std::string NumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    return JsonNumber(value);
}

NumberChars NumberCharsOf(double value) {
    NumberChars out;
    // Most figures are short decimals (readings in hundredths, ratios in
    // ten-thousandths, ages in milliseconds), whose shortest form is their
    // digits: found by scaling, without to_chars' search. The decimal of
    // the fewest places whose quotient is `value` parses back to it, and
    // below 1e9 no other of as many places does; from 0.01 up, the plain
    // form is shorter than the exponent's, as JsonNumber chooses.
    const double magnitude = std::abs(value);
    if (magnitude >= 0.01 && magnitude < 1e9 && std::trunc(magnitude) != magnitude) {
        double scale = 10;
        for (int places = 1; places <= 4; ++places, scale *= 10) {
            const double scaled = std::round(magnitude * scale);
            if (scaled / scale != magnitude) continue;
            const auto units = static_cast<std::int64_t>(scaled);
            const auto divisor = static_cast<std::int64_t>(scale);
            char* at = out.chars.data();
            if (value < 0) *at++ = '-';
            at = std::to_chars(at, out.chars.data() + out.chars.size(), units / divisor).ptr;
            *at++ = '.';
            for (std::int64_t fraction = units % divisor, place = places - 1; place >= 0; --place, fraction /= 10)
                at[place] = static_cast<char>('0' + fraction % 10);
            out.size = static_cast<std::size_t>(at + places - out.chars.data());
            return out;
        }
    }
    const std::string text = NumberText(value);
    out.size = std::min(text.size(), out.chars.size());
    std::copy_n(text.data(), out.size, out.chars.data());
    return out;
}

double RoundedTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace qh
