#include "engine/measurement.h"

#include "protocol/decode_readings.h"

namespace qh {

Frame MeasurementFrame(std::uint8_t device, const MeasurementOptions& options) {
    return Sealed(MeasurementQueryContent(device, kReadFunction, options.start, options.length));
}

Readings DecodeMeasurement(std::span<const std::uint8_t> reply, const MeasurementOptions& options) {
    const DecodeResult decoded = DecodeReadings(reply, MeasurementReplyLen(options.length), std::to_string(options.start),
                                                options.tempOffset, options.humOffset);
    Readings readings;
    for (std::size_t i = 0; i < decoded.Readings.size(); ++i) {
        const RegisterReading& reading = decoded.Readings[i];
        (i == 0 ? readings.register0 : readings.register1) = reading.RawValue;
        const std::string text = reading.DisplayText.value_or(std::string());
        if (reading.Slot == 0) {
            readings.temperature = text;
            readings.temperatureInvalid = reading.Invalid;
        } else if (reading.Slot == 1) {
            readings.humidity = text;
            readings.humidityInvalid = reading.Invalid;
        }
    }
    return readings;
}

}  // namespace qh
