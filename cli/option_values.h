#pragma once
// The options of a table (options/) on QCommandLineParser, and their values
// read from it.

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "options/option_spec.h"

namespace qh::cli {

// Adds every option of the table, in its order.
void AddOptions(QCommandLineParser& parser, const OptionTable& table);

// A Whole option's value within its range, or its fallback when it is not
// given. On a bad value, `error` tells what the option accepts.
std::optional<qint64> RangeOption(const QCommandLineParser& parser, const OptionSpec& spec, QString& error);

}  // namespace qh::cli
