#include "cli/option_values.h"

#include <QRegularExpression>

namespace qh::cli {

std::optional<qint64> ParseWholeNumber(const QString& text) {
    static const QRegularExpression kWhole(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    if (!kWhole.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> ParseDuration(const QString& text) {
    static const QRegularExpression kDuration(QStringLiteral("^([0-9]{1,12})(ms|s|m|h)?$"));
    const QRegularExpressionMatch match = kDuration.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const qint64 count = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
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
