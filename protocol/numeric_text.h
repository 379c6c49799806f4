#pragma once
// Numeric-text rules for the values typed into the window's boxes.
//
// Numeric text: after trimming blanks (space, tab) an optional sign, decimal
// digits with an optional decimal point and an optional exponent (e/E, optional
// sign, digits). Empty text is not numeric.
// Further forms accepted: a point with digits on one side only (".5", "5.",
// "-.5"). Not accepted: thousands separators, hexadecimal prefixes, full-width
// digits, blanks inside the number, "inf"/"nan".
//
// Every function takes any bytes (not necessarily valid UTF-8) and runs in time
// linear in the length of the text; values too large for the result saturate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

bool IsNumeric(std::string_view text);

// Whole parts and rounded values saturate at +/- kSaturation, far beyond every
// range the window checks, so callers can do small arithmetic without overflow.
inline constexpr std::int64_t kSaturation = 1'000'000'000'000'000LL;  // 1e15

// Largest integer not greater than the value (2.7 -> 2, -0.5 -> -1); empty when
// the text is not numeric.
std::optional<std::int64_t> WholePart(std::string_view text);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4); empty
// when the text is not numeric.
std::optional<std::int64_t> RoundedValue(std::string_view text);

// True for 0 to 255, the only values that go into a frame.
bool IsByteValue(std::int64_t value);

// Two-decimal text of (number in `text`) + hundredths / 100, e.g. "25.30",
// "-3.20", "0.50". The sum is computed exactly in decimal and rounded to two
// decimals with halves away from zero; a result that rounds to zero never
// shows a minus sign. Empty when `text` is not numeric or its value lies
// beyond 1e300 in magnitude (such a value has no sensible read-out).
std::optional<std::string> TwoDecimalSum(std::string_view text, std::int64_t hundredths);

// Two-decimal text of hundredths / 100 ("-2.00", "200.00").
std::string TwoDecimalText(std::int64_t hundredths);

// `value` with `decimals` decimals (0 to 15), as the Qt side has always shown
// figures: correctly rounded, an exact half away from zero, and zero itself
// without a sign ("-0.00" only for a small negative value).
std::string FixedText(double value, int decimals);

}  // namespace qh
