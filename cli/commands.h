#pragma once
// The subcommands of qh7421d-cli: one source file each, listed in one table.

#include <QStringList>
#include <span>

namespace qh::cli {

struct Command {
    const char* name;     // as typed: "read", "poll", ...
    const char* summary;  // one line for the program's --help
    // args[0] is "qh7421d-cli <name>", then the subcommand's own arguments.
    // Returns the exit code.
    int (*run)(const QStringList& args);
    // Whether the run draws pictures and so needs a GUI application (on the
    // offscreen platform); nullptr: never.
    bool (*needsGui)(const QStringList& args) = nullptr;
};

// qh7421d-cli's whole command line: dispatches to the subcommand; the exit code.
int RunCommandLine(int argc, char* argv[]);

std::span<const Command> Commands();
const Command* FindCommand(const QString& name);

// One function per subcommand, each in its own cmd_<name>.cpp.
int RunRead(const QStringList& args);
int RunPoll(const QStringList& args);
bool PollNeedsGui(const QStringList& args);
int RunAddress(const QStringList& args);
int RunGateway(const QStringList& args);
int RunScan(const QStringList& args);
int RunPorts(const QStringList& args);
int RunPlot(const QStringList& args);
int RunDoctor(const QStringList& args);
bool PlotNeedsGui(const QStringList& args);

}  // namespace qh::cli
