#include "protocol/numeric_text.h"

#include <charconv>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

// Every value is kept as its decimal digits and a power of ten, never as a
// double: floor, halves-to-even and the two-decimal sums must be exact for
// every text a user can type, however long.

namespace qh {
namespace {

// Exponents beyond this are far outside every range that matters here, and
// clamping keeps all position arithmetic inside int64.
constexpr std::int64_t kExponentLimit = 100'000'000'000'000'000LL;  // 1e17

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::int64_t Clamp(std::int64_t v, std::int64_t limit) { return std::clamp(v, -limit, limit); }

// |value| = 0.Digits x 10^Point, i.e. Digits with the decimal point after
// Point digits (Point may be negative or beyond the end). Digits has neither
// leading nor trailing zeros; empty Digits means zero.
struct Decimal {
    bool Negative = false;
    std::string Digits;
    std::int64_t Point = 0;

    bool IsZero() const { return Digits.empty(); }
    std::int64_t Size() const { return static_cast<std::int64_t>(Digits.size()); }
    // Digit at position i counted from the first significant digit; zeros
    // outside the stored digits.
    int DigitAt(std::int64_t i) const { return (i >= 0 && i < Size()) ? Digits[static_cast<std::size_t>(i)] - '0' : 0; }
};

std::optional<Decimal> Parse(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

    std::size_t i = 0;
    Decimal d;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        d.Negative = text[i] == '-';
        ++i;
    }

    std::string digits;
    std::size_t intDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        digits.push_back(text[i++]);
        ++intDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) digits.push_back(text[i++]);
    }
    if (digits.empty()) return std::nullopt;

    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        const std::size_t firstExponentDigit = i;
        while (i < text.size() && IsDigit(text[i])) {
            // Saturate: more digits cannot move a clamped exponent.
            if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == firstExponentDigit) return std::nullopt;
        exponent = std::min(exponent, kExponentLimit);
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // Leading zeros move the point left, trailing zeros are dropped.
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.Negative = false;
        return d;
    }
    const auto last = digits.find_last_not_of('0');
    d.Digits = digits.substr(first, last - first + 1);
    // Text length is far below 1e18, so this stays inside int64.
    d.Point = static_cast<std::int64_t>(intDigits) - static_cast<std::int64_t>(first) + exponent;
    return d;
}

// |value| cut to its whole digits, with what rounding needs of the cut-off part.
struct Truncated {
    std::int64_t Whole = 0;
    bool Saturated = false;
    bool HasFraction = false;
    // first cut-off digit and whether any digit after it is non-zero
    int FirstFraction = 0;
    bool FractionTail = false;
};

Truncated Truncate(const Decimal& d) {
    Truncated t;
    if (d.IsZero()) return t;
    if (d.Point > 18) {
        t.Saturated = true;
        return t;
    }
    for (std::int64_t i = 0; i < d.Point; ++i) t.Whole = t.Whole * 10 + d.DigitAt(i);
    t.HasFraction = d.Point < d.Size();
    if (t.HasFraction) {
        t.FirstFraction = d.DigitAt(d.Point);
        // The last stored digit is non-zero, so anything stored after the
        // first fraction digit makes the tail non-zero.
        t.FractionTail = d.Point + 1 < d.Size();
    }
    return t;
}

std::int64_t Signed(bool negative, std::int64_t magnitude) {
    const std::int64_t v = negative ? -magnitude : magnitude;
    return Clamp(v, kSaturation);
}

// ---- small unsigned decimal arithmetic on digit strings (no leading zeros, "0" for zero)

std::string Normalised(std::string s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : s.substr(first);
}

int Compare(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string Add(const std::string& a, const std::string& b) {
    std::string r;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int s = carry;
        if (i < a.size()) s += a[a.size() - 1 - i] - '0';
        if (i < b.size()) s += b[b.size() - 1 - i] - '0';
        r.push_back(static_cast<char>('0' + s % 10));
        carry = s / 10;
    }
    std::reverse(r.begin(), r.end());
    return Normalised(std::move(r));
}

// a - b for a >= b
std::string Subtract(const std::string& a, const std::string& b) {
    std::string r;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int s = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size()) s -= b[b.size() - 1 - i] - '0';
        borrow = s < 0 ? 1 : 0;
        r.push_back(static_cast<char>('0' + s + 10 * borrow));
    }
    std::reverse(r.begin(), r.end());
    return Normalised(std::move(r));
}

// Signed big decimal: sign and magnitude digits.
struct BigInt {
    bool Negative = false;
    std::string Magnitude = "0";
};

BigInt AddSigned(const BigInt& a, const BigInt& b) {
    if (a.Negative == b.Negative) return {a.Negative, Add(a.Magnitude, b.Magnitude)};
    const int c = Compare(a.Magnitude, b.Magnitude);
    if (c == 0) return {};
    if (c > 0) return {a.Negative, Subtract(a.Magnitude, b.Magnitude)};
    return {b.Negative, Subtract(b.Magnitude, a.Magnitude)};
}

std::string MagnitudeText(std::int64_t v) {
    const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return std::to_string(m);
}

// "-12.34" from sign and a count of hundredths; zero never carries a minus.
std::string HundredthsText(bool negative, const std::string& hundredths) {
    std::string padded = hundredths;
    if (padded.size() < 3) padded.insert(0, 3 - padded.size(), '0');
    std::string text = padded.substr(0, padded.size() - 2) + "." + padded.substr(padded.size() - 2);
    if (negative && hundredths != "0") text.insert(0, 1, '-');
    return text;
}

// The same text of a magnitude that fits 64 bits, written straight into one
// buffer: every poll's read-outs come this way.
std::string HundredthsText(bool negative, std::uint64_t hundredths) {
    const bool zero = hundredths == 0;
    char text[24];
    char* at = text + sizeof text;
    for (int i = 0; i < 2; ++i, hundredths /= 10) *--at = static_cast<char>('0' + hundredths % 10);
    *--at = '.';
    do {
        *--at = static_cast<char>('0' + hundredths % 10);
        hundredths /= 10;
    } while (hundredths != 0);
    if (negative && !zero) *--at = '-';
    return std::string(at, text + sizeof text);
}

std::uint64_t Magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// TwoDecimalSum for the short texts a correction box holds ("0", "-0.5",
// " 1.25 "), exactly in int64: the value is M / 10^f with at most 15 digits
// and no exponent, so 100 x sum = N / 10^g with N well inside int64. Any
// other text, or a sum beyond that, is left to the decimal road (empty).
constexpr int kShortDigits = 15;
constexpr std::int64_t kShortHundredths = 100'000;  // |hundredths| below 1e5: |n| stays below 2e18

std::optional<std::string> ShortTwoDecimalSum(std::string_view text, std::int64_t hundredths) {
    if (hundredths <= -kShortHundredths || hundredths >= kShortHundredths) return std::nullopt;
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t m = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point, -1 before one is seen
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (++digits > kShortDigits) return std::nullopt;
            m = m * 10 + (c - '0');
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;  // an exponent, or not numeric: the decimal road decides
        }
    }
    if (digits == 0) return std::nullopt;
    fraction = std::max(fraction, 0);
    // 100 x value = m x 10^(2-f); with g = max(f - 2, 0): 100 x sum = n / 10^g
    const int g = std::max(fraction - 2, 0);
    std::int64_t scale = 1;
    for (int k = 0; k < g; ++k) scale *= 10;
    std::int64_t scaled = m;
    for (int k = fraction; k < 2; ++k) scaled *= 10;
    const std::int64_t n = (negative ? -scaled : scaled) + hundredths * scale;
    // rounded to a whole number of hundredths, halves away from zero
    const std::uint64_t size = Magnitude(n);
    const std::uint64_t unit = static_cast<std::uint64_t>(scale);
    const std::uint64_t rounded = size / unit + (2 * (size % unit) >= unit ? 1 : 0);
    return HundredthsText(n < 0, rounded);
}

// FixedText of the figures a run shows on every poll (round trips, rates):
// 0 < |value| < 1e12 with at most 3 decimals, rounded exactly from its binary
// form m / 2^k. Empty for any other value, which takes the general road.
std::optional<std::string> ShortFixedText(double value, int decimals) {
    const double size = std::fabs(value);
    if (decimals > 3 || !(size > 0 && size < 1e12)) return std::nullopt;
    const auto bits = std::bit_cast<std::uint64_t>(size);
    const int biased = static_cast<int>(bits >> 52);
    const int k = 1075 - biased;  // at least 1 below 2^52
    if (biased == 0 || k > 63) return std::nullopt;  // below 2^-11
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    std::uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    const std::uint64_t scaled = m * unit;  // below 2^63
    // the cut-off part is at least one half exactly when bit k-1 is set: halves go away from zero
    std::uint64_t rounded = (scaled >> k) + ((scaled >> (k - 1)) & 1);
    char text[32];
    char* at = text + sizeof text;
    for (int i = 0; i < decimals; ++i, rounded /= 10) *--at = static_cast<char>('0' + rounded % 10);
    if (decimals > 0) *--at = '.';
    do {
        *--at = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    } while (rounded != 0);
    if (value < 0) *--at = '-';
    return std::string(at, text + sizeof text);
}

}  // namespace

bool IsNumeric(std::string_view text) { return Parse(text).has_value(); }

std::optional<std::int64_t> WholePart(std::string_view text) {
    const auto d = Parse(text);
    if (!d) return std::nullopt;
    const Truncated t = Truncate(*d);
    if (t.Saturated) return d->Negative ? -kSaturation : kSaturation;
    // floor: a negative value with a fraction goes one further down
    const std::int64_t magnitude = t.Whole + ((d->Negative && t.HasFraction) ? 1 : 0);
    return Signed(d->Negative, magnitude);
}

std::optional<std::int64_t> RoundedValue(std::string_view text) {
    const auto d = Parse(text);
    if (!d) return std::nullopt;
    const Truncated t = Truncate(*d);
    if (t.Saturated) return d->Negative ? -kSaturation : kSaturation;
    // Symmetric in the sign: round the magnitude, halves to the even neighbour.
    bool up = false;
    if (t.HasFraction) {
        if (t.FirstFraction > 5 || (t.FirstFraction == 5 && t.FractionTail)) up = true;
        else if (t.FirstFraction == 5) up = (t.Whole % 2) != 0;
    }
    return Signed(d->Negative, t.Whole + (up ? 1 : 0));
}

bool IsByteValue(std::int64_t value) { return value >= 0 && value <= 255; }

std::optional<std::string> TwoDecimalSum(std::string_view text, std::int64_t hundredths) {
    if (std::optional<std::string> sum = ShortTwoDecimalSum(text, hundredths)) return sum;
    const auto d = Parse(text);
    if (!d) return std::nullopt;
    // |value| > 1e300: more than 301 whole digits, or 301 and not exactly 1e300.
    if (d->Point > 301 || (d->Point == 301 && d->Digits != "1")) return std::nullopt;

    // value x 100 = sign x (A + tail), A whole, 0 <= tail < 1
    const std::int64_t wholeCount = d->IsZero() ? 0 : d->Point + 2;
    std::string a;
    for (std::int64_t i = 0; i < wholeCount; ++i) a.push_back(static_cast<char>('0' + d->DigitAt(i)));
    a = Normalised(std::move(a));
    const bool tailZero = d->IsZero() || wholeCount >= d->Size();
    // tail compared with one half: -1 below, 0 equal, 1 above
    int tailVsHalf = -1;
    if (!tailZero && wholeCount >= 0) {
        const int first = d->DigitAt(wholeCount);
        const bool more = wholeCount + 1 < d->Size();
        tailVsHalf = first > 5 || (first == 5 && more) ? 1 : (first == 5 ? 0 : -1);
    }

    // sum x 100 = K + sign x tail, K = sign x A + hundredths
    const BigInt k = AddSigned({d->Negative, a}, {hundredths < 0, MagnitudeText(hundredths)});
    const bool kZero = k.Magnitude == "0";
    bool negative = false;
    std::string magnitude;
    if (tailZero) {
        negative = k.Negative;
        magnitude = k.Magnitude;
    } else if (kZero || k.Negative == d->Negative) {
        // the tail pulls away from zero: |sum| = |K| + tail
        negative = d->Negative;
        magnitude = tailVsHalf >= 0 ? Add(k.Magnitude, "1") : k.Magnitude;
    } else {
        // the tail pulls towards zero: |sum| = (|K| - 1) + (1 - tail)
        negative = k.Negative;
        magnitude = Subtract(k.Magnitude, "1");
        if (tailVsHalf <= 0) magnitude = Add(magnitude, "1");
    }
    return HundredthsText(negative, magnitude);
}

std::string TwoDecimalText(std::int64_t hundredths) { return HundredthsText(hundredths < 0, Magnitude(hundredths)); }

std::string FixedText(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 15);
    if (std::optional<std::string> text = ShortFixedText(value, decimals)) return *std::move(text);
    if (value == 0) value = 0;  // -0 too
    if (std::isfinite(value)) {
        // printf rounds an exact half to even. An exact half has a short
        // binary expansion, so 20 more digits show it whole: "…5000…0".
        // to_chars writes what printf would, in the C locale, without its cost.
        char longer[400];
        const auto written = std::to_chars(longer, longer + sizeof longer, value, std::chars_format::fixed, decimals + 20);
        const std::string_view digits(longer, static_cast<std::size_t>(written.ptr - longer));
        const std::string_view tail = digits.substr(digits.size() - 20);
        if (tail.front() == '5' && tail.find_first_not_of('0', 1) == std::string_view::npos)
            value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
        char text[400];
        const auto shown = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        return std::string(text, shown.ptr);
    }
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace qh
