#pragma once
// What every subcommand does with its command line: parse it with
// QCommandLineParser (with the options of a table of options/), answer
// --help, read the values, and report errors on stderr.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/result.h"
#include "options/option_spec.h"
#include "protocol/result.h"

namespace qh::cli {

// A value read from the command line, or the usage error that says why not.
template <class T>
using Parsed = Result<T, QString>;

// A usage error, as the failure every room reports.
Failure UsageFailure(const QString& message);

// Adds every option of the table, in its order.
void AddOptions(QCommandLineParser& parser, const OptionTable& table);

// A Whole option's value within its range, or its fallback when it is not
// given; a bad value's error tells what the option accepts.
Parsed<qint64> RangeOption(const QCommandLineParser& parser, const OptionSpec& spec);

// Parses args (args[0] is "qh7421d-cli <name>"). Nothing when the command is
// to run; otherwise the exit code: --help printed (0) or a usage error
// reported (2). `moreHelp` goes below the options in --help.
// Why the parser refused the command line, in the tool's words: Qt's own
// texts ("Unknown option 'json'.") read as another program's.
QString ParseProblem(const QCommandLineParser& parser);

std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& moreHelp);

// For commands that take no arguments besides their options: nothing when
// there is none, otherwise the usage error is reported and its exit code
// returned.
std::optional<int> RejectArguments(const QCommandLineParser& parser, const QStringList& args);

// The folder that holds this program's comm.set and ports/.
QString ProgramSettingsFolder();

// "qh7421d-cli <name>: message" on stderr.
void PrintError(const QStringList& args, const QString& message);

// PrintError with the failure's text, then its kind's exit code for the
// caller to return.
int Fail(const QStringList& args, const Failure& failure);

// Text to stdout, UTF-8, flushed.
void PrintOut(const QString& text);

}  // namespace qh::cli
