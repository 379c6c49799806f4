#pragma once
// What every subcommand does with its command line: parse it with
// QCommandLineParser, answer --help, and report errors on stderr.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/result.h"

namespace qh::cli {

// Parses args (args[0] is "qh7421d-cli <name>"). Nothing when the command is
// to run; otherwise the exit code: --help printed (0) or a usage error
// reported (2). `moreHelp` goes below the options in --help.
std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& moreHelp);

// For commands that take no arguments besides their options: nothing when
// there is none, otherwise the usage error is reported and its exit code
// returned.
std::optional<int> RejectArguments(const QCommandLineParser& parser, const QStringList& args);

// The folder that holds this program's comm.set and ports/.
QString ProgramSettingsFolder();

// "qh7421d-cli <name>: message" on stderr.
void PrintError(const QStringList& args, const QString& message);

// PrintError, then `code` for the caller to return.
int Fail(const QStringList& args, int code, const QString& message);
// The same for a failure a room reported: its text, and its kind's code.
int Fail(const QStringList& args, const Failure& failure);

// Text to stdout, UTF-8, flushed.
void PrintOut(const QString& text);

}  // namespace qh::cli
