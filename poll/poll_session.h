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

// What a gateway's reload may ask of the session it runs in.
class SessionReload {
public:
    virtual ~SessionReload() = default;
    // The rounds from the next one on poll `setup`; `take` runs between
    // rounds, just before the first of them, and gives the outputs from
    // then on (after the console). PollRun::Reconfigure says when.
    virtual void Reconfigure(PollSetup setup, std::function<std::vector<PollSink*>()> take) = 0;
};

struct SessionHooks {
    // The console output on stdout: the status line on a terminal, one line
    // per poll when piped; off: only on a terminal.
    bool linesWhenPiped = true;
    std::vector<PollSink*> sinks;                     // more outputs, after the console
    std::function<void()> started;                    // the line is open and the first poll sent
    std::function<void(const std::string&)> summary;  // the closing summary; default: stderr
    std::function<void()> reconnected;                // a network line came back after a break
    // SIGHUP: a gateway's reload, the run going on; nothing: a hang-up
    // stops the run as SIGTERM does.
    std::function<void(SessionReload&)> hangup;
    bool silentRunFails = false;  // poll: a run with no poll answered ends as NoReply
};


// Nothing, or why the run could not start or ended early.
RunResult RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                         const SessionHooks& hooks);

}  // namespace qh
