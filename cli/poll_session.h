#pragma once
// The run that poll and gateway share: open the line, poll every device on
// the schedule into the console and the outputs until the end, summarise.

#include <QString>
#include <functional>
#include <vector>

#include "cli/poll_outputs.h"
#include "line/connection.h"
#include "poll/poll_run.h"

namespace qh::cli {

struct SessionHooks {
    // The console output on stdout: the status line on a terminal, one line
    // per poll when piped; off: only on a terminal.
    bool linesWhenPiped = true;
    std::vector<PollSink*> sinks;           // more sinks, after the outputs
    std::function<void()> started;          // the line is open and the first poll sent
    std::function<void(const QString&)> summary;  // the closing summary; default: stderr
    std::function<int(int, const QString&)> fail;  // reports an error, returns the exit code
};

// The shortest interval that fits the devices at the line's rate, or nothing
// when `intervalMs` fits; for the message that refuses it.
std::optional<qint64> IntervalTooShort(const std::vector<PollDevice>& devices, const Connection& connection,
                                       qint64 intervalMs);

int RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                   PollOutputs& outputs, const SessionHooks& hooks);

}  // namespace qh::cli
