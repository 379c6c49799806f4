#pragma once
// The run that poll and gateway share: open the line, poll every device on
// the schedule into the console and the outputs until the end, summarise.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/poll_engine.h"
#include "line/connection.h"

namespace qh {

struct SessionHooks {
    // The console output on stdout: the status line on a terminal, one line
    // per poll when piped; off: only on a terminal.
    bool linesWhenPiped = true;
    std::vector<PollSink*> sinks;                     // more outputs, after the console
    std::function<void()> started;                    // the line is open and the first poll sent
    std::function<void(const std::string&)> summary;  // the closing summary; default: stderr
    std::function<void()> reconnected;                // a network line came back after a break
};


// Nothing, or why the run could not start or ended early.
RunResult RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                         const SessionHooks& hooks);

}  // namespace qh
