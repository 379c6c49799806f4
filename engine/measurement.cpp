#include "engine/measurement.h"

#include <charconv>

#include "protocol/decode_readings.h"

namespace qh {

ReadOut ReadOut::Of(std::string shown, bool invalid) {
    ReadOut out{std::move(shown), std::nullopt, invalid};
    if (invalid || out.shown.empty()) return out;
    double number = 0;
    const char* end = out.shown.data() + out.shown.size();
    const auto [stop, error] = std::from_chars(out.shown.data(), end, number);
    if (error == std::errc() && stop == end) out.value = number;
    return out;
}

Frame MeasurementFrame(std::uint8_t device, const MeasurementOptions& options) {
    return MeasurementQueryContent(device, kReadFunction, options.start, options.length);
}

Readings DecodeMeasurement(std::span<const std::uint8_t> reply, const MeasurementOptions& options) {
    const DecodeResult decoded = DecodeReadings(reply, MeasurementReplyLen(options.length), std::to_string(options.start),
                                                options.tempOffset, options.humOffset);
    Readings readings;
    for (std::size_t i = 0; i < decoded.Readings.size(); ++i) {
        const RegisterReading& reading = decoded.Readings[i];
        (i == 0 ? readings.register0 : readings.register1) = reading.RawValue;
        if (reading.Slot != 0 && reading.Slot != 1) continue;
        (reading.Slot == 0 ? readings.temperature : readings.humidity) =
            ReadOut::Of(reading.DisplayText.value_or(std::string()), reading.Invalid);
    }
    return readings;
}

}  // namespace qh
