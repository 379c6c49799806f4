#include "cli/measurement_options.h"

#include "cli/command_line.h"
#include "options/command_options.h"
#include "options/option_values.h"

namespace qh::cli {

void AddMeasurementOptions(QCommandLineParser& parser) { AddOptions(parser, QueryOptions()); }

Parsed<MeasurementOptions> ReadMeasurementOptions(const QCommandLineParser& parser) {
    const OptionTable table = QueryOptions();
    MeasurementOptions options;
    const Parsed<qint64> start = RangeOption(parser, OptionNamed(table, "start"));
    if (!start) return Failed{start.error()};
    options.start = static_cast<std::uint8_t>(*start);
    const Parsed<qint64> length = RangeOption(parser, OptionNamed(table, "length"));
    if (!length) return Failed{length.error()};
    options.length = static_cast<std::uint8_t>(*length);

    for (const auto& [name, target] : {std::pair{"temp-offset", &options.tempOffset}, std::pair{"hum-offset", &options.humOffset}}) {
        const QString key = QString::fromLatin1(name);
        if (!parser.isSet(key)) continue;
        const Result<std::string, std::string> text = DecimalValue(OptionNamed(table, name), parser.value(key).toStdString());
        if (!text) return Failed{QString::fromStdString(text.error())};
        *target = *text;
    }
    return options;
}

}  // namespace qh::cli
