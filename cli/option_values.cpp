#include "cli/option_values.h"

namespace qh::cli {

namespace {

// The ASCII digits at the front of text (no more than `most`), as a number;
// `used` tells how many there were.
std::optional<qint64> LeadingDigits(QStringView text, qsizetype most, qsizetype& used) {
    qint64 value = 0;
    used = 0;
    while (used < text.size() && text[used] >= QLatin1Char('0') && text[used] <= QLatin1Char('9')) {
        if (used == most) return std::nullopt;
        value = value * 10 + (text[used].unicode() - '0');
        ++used;
    }
    if (used == 0) return std::nullopt;
    return value;
}

}  // namespace

// Hand-checked rather than with a regular expression: compiling one costs a
// one-shot run more than everything else it parses.
std::optional<qint64> ParseWholeNumber(const QString& text) {
    QStringView rest(text);
    const bool negative = rest.startsWith(QLatin1Char('-'));
    if (negative || rest.startsWith(QLatin1Char('+'))) rest = rest.mid(1);
    qsizetype used = 0;
    const std::optional<qint64> value = LeadingDigits(rest, 18, used);
    if (!value || used != rest.size()) return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<qint64> ParseDuration(const QString& text) {
    qsizetype used = 0;
    const std::optional<qint64> digits = LeadingDigits(text, 12, used);
    if (!digits) return std::nullopt;
    const qint64 count = *digits;
    const QStringView unit = QStringView(text).mid(used);
    if (!unit.isEmpty() && unit != QLatin1String("ms") && unit != QLatin1String("s") && unit != QLatin1String("m") &&
        unit != QLatin1String("h"))
        return std::nullopt;
    const qint64 unitMs = unit == QLatin1String("ms") ? 1
                          : unit == QLatin1String("m") ? 60'000
                          : unit == QLatin1String("h") ? 3'600'000
                                                       : 1000;
    constexpr qint64 kYearMs = 366LL * 24 * 3'600'000;
    if (count > kYearMs / unitMs) return std::nullopt;
    return count * unitMs;
}

QString RangeError(const QString& name, qint64 low, qint64 high, const QString& text) {
    return QStringLiteral("--%1 must be a whole number from %2 to %3 (got \"%4\")").arg(name).arg(low).arg(high).arg(text);
}

std::optional<qint64> RangeOption(const QCommandLineParser& parser, const QString& name, qint64 low, qint64 high,
                                  qint64 fallback, QString& error) {
    if (!parser.isSet(name)) return fallback;
    const QString text = parser.value(name);
    const std::optional<qint64> value = ParseWholeNumber(text);
    if (!value || *value < low || *value > high) {
        error = RangeError(name, low, high, text);
        return std::nullopt;
    }
    return value;
}

}  // namespace qh::cli
