#include "cli/measurement_options.h"

#include "cli/option_values.h"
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
        *target = text.toStdString();
    }
    return options;
}

}  // namespace qh::cli
