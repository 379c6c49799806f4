#include "poll/poll_session.h"

#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/bus_tally.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "console/poll_console.h"
#include "poll/poll_run.h"
#include "process/output_text.h"
#include "process/stop_notifier.h"
#include "process/stop_signals.h"

namespace qh {

namespace {

std::unique_ptr<PollSink> Console(bool linesWhenPiped) {
    if (IsTerminal(stdout)) return std::make_unique<StatusLine>(stdout);
    if (linesWhenPiped) return std::make_unique<PollLines>(stdout);
    return nullptr;
}

}  // namespace

RunResult RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                         const SessionHooks& hooks) {
    Result<std::unique_ptr<LinePort>, Failure> line = OpenLine(connection.line, connection.baud, connection.timeoutMs);
    if (!line) return Failed{line.error()};
    LinePort& port = **line;
    const SteadyTime openedAt = std::chrono::steady_clock::now();

    std::unique_ptr<PollSink> console = Console(hooks.linesWhenPiped);
    BusTally tally;
    // A network line comes back by itself after a break; the summary counts it.
    if (IsRemote(connection.line)) tally.TrackReconnects();
    QObject::connect(&port, &LinePort::restored, [&tally, &hooks] {
        tally.CountReconnect();
        if (hooks.reconnected) hooks.reconnected();
    });
    std::vector<PollSink*> sinks{&tally};
    if (console) sinks.push_back(console.get());
    for (PollSink* sink : hooks.sinks) sinks.push_back(sink);

    Transaction transaction(&port, FramingFor(connection.line));
    PollRun run(transaction, connection.Timing(), devices, plan, sinks);
    run.LineOpened(openedAt);
    QObject::connect(&port, &LinePort::restored, &run, [&run] { run.LineOpened(std::chrono::steady_clock::now()); });
    // Ctrl-C and SIGTERM end the run normally, with its summary.
    StopSignals stopSignals;
    StopNotifier stopNotifier(stopSignals);
    QObject::connect(&stopNotifier, &StopNotifier::stopped, &run, &PollRun::Stop);
    QEventLoop loop;
    QObject::connect(&run, &PollRun::ended, &loop, &QEventLoop::quit);
    run.Start();
    if (hooks.started) hooks.started();
    if (run.Running()) loop.exec();

    if (hooks.summary)
        hooks.summary(tally.Summary());
    else
        (void)WriteOut(stderr, tally.Summary());  // best effort: nowhere else to say it
    return run.Outcome();
}

}  // namespace qh
