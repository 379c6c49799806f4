#include "line/measurement.h"

#include <span>

#include "protocol/decode_readings.h"
#include "protocol/frames.h"
#include "protocol/numeric_text.h"

namespace qh {

MeasurementRequest BuildMeasurement(std::uint8_t device, const MeasurementOptions& options) {
    const Frame frame = Sealed(MeasurementQueryContent(device, kReadFunction, options.start, options.length));
    return {QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())), ExpectationFor(frame)};
}

Readings DecodeMeasurement(const QByteArray& reply, const MeasurementOptions& options) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                              static_cast<std::size_t>(reply.size()));
    const DecodeResult decoded =
        DecodeReadings(bytes, MeasurementReplyLen(options.length), std::to_string(options.start),
                       options.tempOffset.toStdString(), options.humOffset.toStdString());
    Readings readings;
    for (std::size_t i = 0; i < decoded.Readings.size(); ++i) {
        const RegisterReading& reading = decoded.Readings[i];
        (i == 0 ? readings.register0 : readings.register1) = reading.RawValue;
        const QString text = reading.DisplayText ? QString::fromStdString(*reading.DisplayText) : QString();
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
