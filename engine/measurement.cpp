/*
 * Builds the measurement query and turns its reply into raw registers and read-outs that hold both
 * text and number. DecodeMeasurement() walks the decoded registers and hands each display text to
 * ReadOut::Of(). That parses the plain two-decimal form with integer arithmetic and leaves other
 * text to from_chars.
 */
#include "engine/measurement.h"

#include <charconv>

#include "protocol/decode_readings.h"

namespace qh {

namespace {

// "-12.34" as hundredths when it has that form and fits a double's exact
// integers: k / 100.0 is then the double nearest the text, as from_chars
// gives it, at a fraction of its cost.
std::optional<double> TwoDecimalValue(std::string_view text) {
    // The sign is taken off first and applied last, so "-0.50" keeps it although its whole part is
    // 0.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // At most 15 digits: below 2^53, each integer is exact.
    if (text.size() < 4 || text.size() > 16 || text[text.size() - 3] != '.') return std::nullopt;
    std::int64_t hundredths = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == text.size() - 3) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        hundredths = hundredths * 10 + (text[i] - '0');
    }
    // "-12.34" arrives here as 1234, becomes 12.34 and gets its sign back below.
    const double value = static_cast<double>(hundredths) / 100.0;
    return negative ? -value : value;
}

}  // namespace

ReadOut ReadOut::Of(std::string shown, bool invalid) {
    ReadOut out{std::move(shown), std::nullopt, invalid};
    if (invalid || out.shown.empty()) return out;
    if (const std::optional<double> value = TwoDecimalValue(out.shown)) {
        out.value = value;
        return out;
    }
    double number = 0;
    const char* end = out.shown.data() + out.shown.size();
    const auto [stop, error] = std::from_chars(out.shown.data(), end, number);
    // The number counts only if the whole text was read and fits a double; otherwise value stays
    // empty while the text is still shown.
    if (error == std::errc() && stop == end) out.value = number;
    return out;
}

Frame MeasurementFrame(std::uint8_t device, const MeasurementOptions& options) {
    return MeasurementQueryContent(device, kReadFunction, options.start, options.length);
}

Readings DecodeMeasurement(std::span<const std::uint8_t> reply, const MeasurementOptions& options) {
    DecodeResult decoded = DecodeReadings(reply, MeasurementReplyLen(options.length), std::to_string(options.start),
                                                options.tempOffset, options.humOffset);
    Readings readings;
    // Raw values go by position in the reply, read-outs by Slot: a register of another slot than 0
    // or 1 leaves just its raw value.
    for (std::size_t i = 0; i < decoded.Readings.size(); ++i) {
        RegisterReading& reading = decoded.Readings[i];
        (i == 0 ? readings.register0 : readings.register1) = reading.RawValue;
        if (reading.Slot != 0 && reading.Slot != 1) continue;
        (reading.Slot == 0 ? readings.temperature : readings.humidity) =
            ReadOut::Of(std::move(reading.DisplayText).value_or(std::string()), reading.Invalid);
    }
    return readings;
}

}  // namespace qh
