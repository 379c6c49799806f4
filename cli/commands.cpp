/*
 * Holds the one table of subcommands, used both for listing and for lookup. FindCommand turns a
 * typed name into its row, whose function pointers start the subcommand and tell whether it needs
 * a GUI; Commands shows the rows in their fixed order.
 */
#include "cli/commands.h"

#include <iterator>

namespace qh::cli {

namespace {

// Keep in the order --help lists them.
constexpr Command kCommands[] = {
    {"read", "one measurement of temperature and humidity", RunRead},
    {"poll", "measure every --interval ms; status line, CSV log, chart, summary", RunPoll, PollNeedsGui},
    {"gateway", "poll every device of a line as a configuration file says (CSV, MQTT); the service's command", RunGateway},
    {"address", "read (get) or change (set NEW) the device's bus address", RunAddress},
    {"scan", "find the sensors on the line: their addresses and baud rates", RunScan},
    {"doctor", "what is wrong with a line and what to do: opening, rates, echo, timing, the settings to use", RunDoctor},
    {"ports", "COM ports and their devices, adapters plugged in; map or unmap a port", RunPorts},
    {"plot", "draw a CSV log as a chart of temperature and humidity (PNG or SVG)", RunPlot, PlotNeedsGui},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// The whole name must match, case included: Scan or sca gives nullptr. The pointer leads into the
// static table, so it stays valid and is not to be freed.
const Command* FindCommand(const QString& name)
{
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

}  // namespace qh::cli
