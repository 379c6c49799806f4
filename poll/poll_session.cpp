/*
 * Opens a line, polls the devices on it until the run ends, then gives out the summary and the
 * outcome. The run gets its list of sinks once: the tally, the console when there is one, and a
 * single Outputs that stands for the hooks' sinks, so these can be swapped without touching the
 * list. Stops, reloads and the run's own end are wired up as Qt signals before the run starts, and
 * the function blocks in a local event loop until the run has ended.
 */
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

// The outputs after the console, which a reload may change between rounds.
class Outputs : public PollSink {
public:
    explicit Outputs(std::vector<PollSink*> sinks) : sinks_(std::move(sinks)) {}
    void Set(std::vector<PollSink*> sinks) { sinks_ = std::move(sinks); }
    RunResult Record(const PollRecord& record) override {
        // The first sink that fails ends the round of calls, so the sinks behind it do not get
        // this record.
        for (PollSink* sink : sinks_)
            if (RunResult recorded = sink->Record(record); !recorded) return recorded;
        return {};
    }
    RunResult Finish() override {
        RunResult end;
        // Unlike Record, this reaches every sink even after a failure, so each can close. The
        // first failure is kept: when the second and third of three fail, the second's is
        // returned.
        for (PollSink* sink : sinks_)
            if (RunResult finished = sink->Finish(); !finished && end) end = finished;
        return end;
    }

private:
    std::vector<PollSink*> sinks_;
};

class RunReload : public SessionReload {
public:
    RunReload(PollRun& run, Outputs& outputs) : run_(run), outputs_(outputs) {}
    void Reconfigure(PollSetup setup, std::function<std::vector<PollSink*>()> take) override {
        // The new outputs are taken only when the run calls back, not here. The callback holds
        // `this`, so the RunReload must live as long as the run may call it.
        run_.Reconfigure(std::move(setup), [this, take = std::move(take)] { outputs_.Set(take()); });
    }

private:
    PollRun& run_;
    Outputs& outputs_;
};

std::unique_ptr<PollSink> Console(bool linesWhenPiped) {
    if (IsTerminal(stdout)) return std::make_unique<StatusLine>(stdout);
    if (linesWhenPiped) return std::make_unique<PollLines>(stdout);
    // Null means no console at all, so the caller must test it before adding it to the sinks.
    return nullptr;
}

}  // namespace

RunResult RunPollSession(const Connection& connection, const std::vector<PollDevice>& devices, const PollPlan& plan,
                         const SessionHooks& hooks) {
    Result<std::unique_ptr<LinePort>, Failure> line = OpenLine(connection.line, connection.baud, connection.timeoutMs);
    if (!line) return Failed{line.error()};
    LinePort& port = **line;
    // Taken right after the opening, as the run that needs this time is built only further down.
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
    Outputs outputs(hooks.sinks);
    sinks.push_back(&outputs);

    Transaction transaction(&port, FramingFor(connection.line));
    PollRun run(transaction, connection.Timing(), devices, plan, sinks);
    run.LineOpened(openedAt);
    QObject::connect(&port, &LinePort::restored, &run, [&run] { run.LineOpened(std::chrono::steady_clock::now()); });
    // Ctrl-C, SIGTERM and a hang-up end the run normally, with its summary;
    // a gateway reloads on the hang-up instead.
    StopSignals stopSignals;
    StopNotifier stopNotifier(stopSignals, hooks.hangup ? StopNotifier::Hangup::Reloads : StopNotifier::Hangup::Stops);
    QObject::connect(&stopNotifier, &StopNotifier::stopped, &run, &PollRun::Stop);
    RunReload reload(run, outputs);
    QObject::connect(&stopNotifier, &StopNotifier::hungUp, &run, [&hooks, &reload] { hooks.hangup(reload); });
    QEventLoop loop;
    QObject::connect(&run, &PollRun::ended, &loop, &QEventLoop::quit);
    run.Start();
    if (hooks.started) hooks.started();
    // Start() may already have ended the run. A quit() sent before exec() is lost, so entering the
    // loop then would wait for ever.
    if (run.Running()) loop.exec();

    if (hooks.summary)
        hooks.summary(tally.Summary());
    else
        (void)WriteOut(stderr, tally.Summary());  // best effort: nowhere else to say it
    return hooks.silentRunFails ? SilentRunEnd(tally, run.Outcome()) : run.Outcome();
}

}  // namespace qh
