// Every numeric-text rule on the same input; aborts when they disagree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/numeric_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// -?digits.dd, and never "-0.00"
bool IsTwoDecimalText(std::string_view t) {
    if (t == "-0.00") return false;
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    if (t.size() < 4 || t[t.size() - 3] != '.') return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != t.size() - 3 && (t[i] < '0' || t[i] > '9')) return false;
    return t.size() == 4 || t.front() != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool numeric = qh::IsNumeric(text);
    const auto whole = qh::WholePart(text);
    const auto rounded = qh::RoundedValue(text);
    Check(whole.has_value() == numeric && rounded.has_value() == numeric);

    for (const std::int64_t hundredths : {std::int64_t{0}, std::int64_t{2530}, std::int64_t{-65535}}) {
        const auto sum = qh::TwoDecimalSum(text, hundredths);
        Check(numeric || !sum);
        if (sum) {
            Check(IsTwoDecimalText(*sum));
            Check(qh::IsNumeric(*sum));
        }
    }
    if (!numeric) return 0;

    Check(*whole >= -qh::kSaturation && *whole <= qh::kSaturation);
    Check(*rounded >= *whole && *rounded <= *whole + 1);
    (void)qh::IsByteValue(*whole);
    (void)qh::TwoDecimalText(*whole);

    // Below saturation the value has far fewer than 300 digits, so the sum
    // exists, and its whole part lies next to the text's own.
    if (*whole > -qh::kSaturation && *whole < qh::kSaturation) {
        const auto sum = qh::TwoDecimalSum(text, 0);
        Check(sum.has_value());
        const auto sumWhole = qh::WholePart(*sum);
        Check(sumWhole && *sumWhole >= *whole && *sumWhole <= *whole + 1);
    }
    return 0;
}
