/*
 * Writes single JSON values, a string or a number, as text; putting them into objects is left to
 * the caller. JsonNumber takes the special cases first, and each return narrows what the later
 * steps must handle, so their order matters.
 */
#include "engine/json_text.h"

#include <charconv>
#include <cmath>

namespace qh {

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        // A plain char may be signed: a UTF-8 byte such as 0xC3 would be negative and pass the
        // test below 0x20 as a control character.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; continue;
        case '\\': quoted += "\\\\"; continue;
        case '\b': quoted += "\\b"; continue;
        case '\f': quoted += "\\f"; continue;
        case '\n': quoted += "\\n"; continue;
        case '\r': quoted += "\\r"; continue;
        case '\t': quoted += "\\t"; continue;
        default: break;
        }
        if (byte < 0x20) {
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // Negative zero compares equal to 0 and loses its sign here.
    if (value == 0) return "0";
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (std::trunc(value) == value && std::abs(value) < kExactIntegers)
        return std::to_string(static_cast<long long>(value));  // 600000, not 6e+05
    char text[32];
    const auto plain = std::to_chars(text, text + sizeof text, value);
    const std::string_view shortest(text, static_cast<std::size_t>(plain.ptr - text));
    // Fractions, and numbers whose exponent form is shorter, are finished: 1e20 leaves as "1e+20".
    if (std::abs(value) < kExactIntegers || shortest.find('e') != std::string_view::npos) return std::string(shortest);
    // A whole number past 2^53 written out in full: to_chars gives its exact
    // digits (...016), Qt the shortest digits padded with zeros (...020).
    char digits[32];
    const auto sci = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    const std::string_view scientific(digits, static_cast<std::size_t>(sci.ptr - digits));
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus sign, so a plus is skipped.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(), exponent);
    std::string out;
    for (const char c : scientific.substr(0, e))
        if (c != '.') out += c;
    const std::size_t sign = value < 0 ? 1 : 0;
    // An exponent of n means n + 1 digits before the point. 2^60 gives 1.152921504606847e+18: 16
    // digits kept, 19 needed, so three zeros follow. The minus is already in `out`, hence `sign`.
    out.append(static_cast<std::size_t>(exponent) + 1 + sign - out.size(), '0');
    return out;
}

}  // namespace qh
