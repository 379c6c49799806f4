#pragma once
// Reading option values from the command line: whole numbers within a range
// and durations, with messages that name the option and what it accepts.

#include <QCommandLineParser>
#include <QString>
#include <optional>

namespace qh::cli {

// Decimal digits with an optional sign; nothing for anything else or beyond
// the 64-bit range.
std::optional<qint64> ParseWholeNumber(const QString& text);

// "90s", "10m", "2h", "500ms" or bare seconds ("90"), as milliseconds; at
// most a year. Nothing for anything else.
std::optional<qint64> ParseDuration(const QString& text);

// The value of --name within [low, high], or `fallback` when the option is
// absent. On a bad value, `error` tells what --name accepts.
std::optional<qint64> RangeOption(const QCommandLineParser& parser, const QString& name, qint64 low, qint64 high,
                                  qint64 fallback, QString& error);

// "--name must be a whole number from low to high (got "text")".
QString RangeError(const QString& name, qint64 low, qint64 high, const QString& text);

}  // namespace qh::cli
