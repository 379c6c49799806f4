#include "cli/option_values.h"

#include "options/option_values.h"

namespace qh::cli {

namespace {

QString Name(const OptionSpec& spec) { return QString::fromUtf8(spec.name.data(), static_cast<qsizetype>(spec.name.size())); }

}  // namespace

void AddOptions(QCommandLineParser& parser, const OptionTable& table) {
    for (const OptionSpec& spec : table)
        parser.addOption({Name(spec), QString::fromStdString(spec.help), QString::fromStdString(spec.valueName)});
}

Parsed<qint64> RangeOption(const QCommandLineParser& parser, const OptionSpec& spec) {
    if (!parser.isSet(Name(spec))) return qint64{spec.fallback};
    const Result<std::int64_t, std::string> value = WholeValue(spec, parser.value(Name(spec)).toStdString());
    if (!value) return Failed{QString::fromStdString(value.error())};
    return qint64{*value};
}

}  // namespace qh::cli
