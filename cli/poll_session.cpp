#include "cli/poll_session.h"

#include <QEventLoop>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#endif

#include "plain/exit_codes.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "poll/bus_tally.h"
#include "poll/poll_console.h"
#include "process/stop_notifier.h"
#include "process/stop_signals.h"
#include "serial/line_port_factory.h"

namespace qh::cli {

namespace {

bool StdoutIsTerminal() {
#ifdef Q_OS_UNIX
    return ::isatty(STDOUT_FILENO) != 0;
#else
    return ::_isatty(::_fileno(stdout)) != 0;
#endif
}

std::unique_ptr<PollSink> Console(bool linesWhenPiped) {
    if (StdoutIsTerminal()) return std::make_unique<StatusLine>(stdout);
    if (linesWhenPiped) return std::make_unique<PollLines>(stdout);
    return nullptr;
}

}  // namespace

std::optional<qint64> IntervalTooShort(const std::vector<PollDevice>& devices, const Connection& connection,
                                       qint64 intervalMs) {
    // One device keeps the schedule it always had: a late reply is a lost poll.
    if (devices.size() < 2) return std::nullopt;
    const qint64 shortest = ShortestIntervalFor(devices, connection.baud);
    if (intervalMs >= shortest) return std::nullopt;
    return shortest;
}

int RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                   PollOutputs& outputs, const SessionHooks& hooks) {
    QString error;
    const std::unique_ptr<LinePort> line = MakeLinePort(connection.device);
    LinePort& port = *line;
    if (!OpenLine(port, connection.device, connection.baud, error, connection.ConnectWaitMs()))
        return hooks.fail(kExitPort, error);

    std::unique_ptr<PollSink> console = Console(hooks.linesWhenPiped);
    BusTally tally;
    // A network line comes back by itself after a break; the summary counts it.
    if (connection.Remote()) tally.TrackReconnects();
    QObject::connect(&port, &LinePort::restored, [&tally] { tally.CountReconnect(); });
    BusTallySink summary(tally);
    std::vector<PollSink*> sinks{&summary};
    if (console) sinks.push_back(console.get());
    for (PollSink* sink : outputs.Sinks()) sinks.push_back(sink);
    for (PollSink* sink : hooks.sinks) sinks.push_back(sink);

    Transaction transaction(&port);
    PollRun run(transaction, connection, devices, plan, sinks);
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
        std::fputs(tally.Summary().toUtf8().constData(), stderr);
    if (run.exitCode() != kExitOk) return hooks.fail(run.exitCode(), run.error());
    return kExitOk;
}

}  // namespace qh::cli
