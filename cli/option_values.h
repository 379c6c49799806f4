#pragma once
// The options of a table (options/) on QCommandLineParser, and their values
// read from it.

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "options/option_spec.h"
#include "protocol/result.h"

namespace qh::cli {

// Adds every option of the table, in its order.
void AddOptions(QCommandLineParser& parser, const OptionTable& table);

// A value read from the command line, or the usage error that says why not.
template <class T>
using Parsed = Result<T, QString>;

// A Whole option's value within its range, or its fallback when it is not
// given; a bad value's error tells what the option accepts.
Parsed<qint64> RangeOption(const QCommandLineParser& parser, const OptionSpec& spec);

}  // namespace qh::cli
