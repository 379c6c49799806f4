#include "poll/poll_session.h"

#include <QEventLoop>
#include <cstdio>
#include <memory>

#include "engine/bus_tally.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "plain/poll_console.h"
#include "poll/poll_run.h"
#include "process/output_text.h"
#include "process/stop_notifier.h"
#include "process/stop_signals.h"
#include "transport/line_port_factory.h"

namespace qh {

namespace {

std::unique_ptr<PollSink> Console(bool linesWhenPiped) {
    if (IsTerminal(stdout)) return std::make_unique<StatusLine>(stdout);
    if (linesWhenPiped) return std::make_unique<PollLines>(stdout);
    return nullptr;
}

}  // namespace

PollLine PollLineOf(const Connection& connection) {
    return {connection.baud, connection.timeoutMs, connection.retries, connection.Remote()};
}

std::optional<std::int64_t> IntervalTooShort(const std::vector<PollDevice>& devices, const Connection& connection,
                                             std::int64_t intervalMs) {
    // One device keeps the schedule it always had: a late reply is a lost poll.
    if (devices.size() < 2) return std::nullopt;
    const std::int64_t shortest = ShortestIntervalMs(FramesOf(devices), connection.baud);
    if (intervalMs >= shortest) return std::nullopt;
    return shortest;
}

RunResult RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                         const SessionHooks& hooks) {
    const std::unique_ptr<LinePort> line = MakeLinePort(connection.device);
    LinePort& port = *line;
    if (RunResult opened = OpenLine(port, connection.device, connection.baud, connection.ConnectWaitMs()); !opened)
        return opened;

    std::unique_ptr<PollSink> console = Console(hooks.linesWhenPiped);
    BusTally tally;
    // A network line comes back by itself after a break; the summary counts it.
    if (connection.Remote()) tally.TrackReconnects();
    QObject::connect(&port, &LinePort::restored, [&tally] { tally.CountReconnect(); });
    std::vector<PollSink*> sinks{&tally};
    if (console) sinks.push_back(console.get());
    for (PollSink* sink : hooks.sinks) sinks.push_back(sink);

    Transaction transaction(&port);
    PollRun run(transaction, PollLineOf(connection), devices, plan, sinks);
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
