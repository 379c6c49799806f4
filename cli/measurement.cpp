#include "cli/measurement.h"

#include <span>

#include "cli/option_values.h"
#include "protocol/decode_readings.h"
#include "protocol/frames.h"
#include "protocol/numeric_text.h"

namespace qh::cli {

void AddMeasurementOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("start"),
                      QStringLiteral("Start address of the registers, 0 to 255 (default 0). As in the window, the first "
                                     "register read always shows as the temperature."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("length"), QStringLiteral("Registers to read, 1 or 2 (default 2: temperature and humidity)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("temp-offset"),
                      QStringLiteral("Correction added to a non-negative temperature, such as -0.5 (default 0)."), QStringLiteral("X")});
    parser.addOption({QStringLiteral("hum-offset"),
                      QStringLiteral("Correction added to a non-negative humidity, such as 2 (default 0)."), QStringLiteral("X")});
}

std::optional<MeasurementOptions> ReadMeasurementOptions(const QCommandLineParser& parser, QString& error) {
    MeasurementOptions options;
    const std::optional<qint64> start = RangeOption(parser, QStringLiteral("start"), 0, 255, 0, error);
    if (!start) return std::nullopt;
    options.start = static_cast<std::uint8_t>(*start);
    const std::optional<qint64> length = RangeOption(parser, QStringLiteral("length"), 1, 2, 2, error);
    if (!length) return std::nullopt;
    options.length = static_cast<std::uint8_t>(*length);

    for (const auto& [name, target] : {std::pair{QStringLiteral("temp-offset"), &options.tempOffset},
                                       std::pair{QStringLiteral("hum-offset"), &options.humOffset}}) {
        if (!parser.isSet(name)) continue;
        const QString text = parser.value(name);
        if (!TwoDecimalSum(text.toStdString(), 0)) {
            error = QStringLiteral("--%1 must be a number such as -0.5 or 2 (got \"%2\")").arg(name, text);
            return std::nullopt;
        }
        *target = text;
    }
    return options;
}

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

}  // namespace qh::cli
