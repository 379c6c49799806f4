// qh7421d-cli gateway CONFIG: the poll of a whole line from a configuration
// file, as a long-running service: every device each interval, CSV and MQTT
// as configured, readiness and watchdog for systemd, messages for journald.
#include <QCommandLineParser>
#include <QDateTime>
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_code_help.h"
#include "cli/gateway_service.h"
#include "gateway/gateway_setup.h"
#include "options/option_values.h"
#include "cli/poll_outputs.h"
#include "poll/poll_session.h"
#include "gateway/gateway_config.h"
#include "gateway/late_rounds_log.h"
#include "gateway/watchdog_sink.h"
#include "line/serial_line.h"
#include "poll/csv_place.h"
#include "outputs/run_changes.h"
#include "process/service_manager.h"

namespace qh::cli {

namespace {

// Lines on stderr; under systemd each with its journald priority.
class Messages {
public:
    explicit Messages(const ServiceManager& service) : service_(service) {}
    void Say(Priority priority, const QString& text) const {
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            std::fprintf(stderr, "%s%s\n", service_.Prefix(priority).c_str(), line.toUtf8().constData());
        std::fflush(stderr);
    }
    int Fail(const Failure& failure) const {
        Say(Priority::Error, QStringLiteral("qh7421d-cli gateway: ") + QString::fromStdString(failure.text));
        return ExitCodeFor(failure.kind);
    }
    // The outputs' events: a lost broker, dropped or unsent readings, a
    // device gone quiet and a listener open to anyone are warnings, the rest
    // is information.
    void Mqtt(const QString& line) const {
        const bool bad = line.contains(QLatin1String("lost the broker")) || line.contains(QLatin1String("dropping")) ||
                         line.contains(QLatin1String("could not be sent")) || line.contains(QLatin1String("refused")) ||
                         line.endsWith(QLatin1String(": offline")) ||
                         line.startsWith(QLatin1String("HTTP: warning:"));  // a listener open to anyone
        Say(bad ? Priority::Warning : Priority::Info, line);
    }

private:
    const ServiceManager& service_;
};

QString StartText(const GatewayRun& run) {
    return QStringLiteral("polling %1 device%2 on %3 at %4 baud every %5 ms")
        .arg(run.devices.size())
        .arg(run.devices.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(run.connection.portName)
        .arg(run.connection.baud)
        .arg(run.plan.intervalMs);
}

// What --check says of the listener, or nothing without one.
QString ListenerText(const GatewayRun& run) {
    if (!run.outputs.http) return {};
    const ListenAddress& address = run.outputs.http->address;
    return QStringLiteral("; HTTP on %1 (%2)")
        .arg(QString::fromStdString(ListenAddressText(address)),
             IsLoopback(address) ? QStringLiteral("this machine only") : QStringLiteral("reachable from the network"));
}

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The sinks of the gateway's own beside the outputs: the log of late rounds
// and the watchdog.
struct GatewaySinks {
    std::function<void(const QString&)> sayLate;
    std::unique_ptr<LateRoundsLog> lateRounds;
    std::unique_ptr<WatchdogSink> watchdog;
};

// SIGHUP: CONFIG read again and checked whole (the file, the run it makes,
// the line kept, the outputs that change made ready) while the run goes on;
// a refused one changes nothing. An accepted one is taken between rounds.
class Reload {
public:
    Reload(const QString& path, const ServiceManager& service, const Messages& messages, PollOutputs& outputs,
           GatewayRun& current, GatewaySinks& own)
        : path_(path), service_(service), messages_(messages), outputs_(outputs), current_(current), own_(own) {}

    void operator()(SessionReload& session) {
        service_.Reloading(QStringLiteral("reloading %1").arg(path_).toStdString());
        Result<GatewayRun, Failure> next = Prepared();
        if (!next) return Refuse(next.error());
        const RunChanges changes = Compare(current_.Setup(), current_.outputs, next->Setup(), next->outputs);
        Result<std::shared_ptr<PollOutputs::Staged>, Failure> staged =
            outputs_.Prepare(next->outputs, next->connection, next->devices);
        if (!staged) return Refuse(staged.error());
        auto run = std::make_shared<GatewayRun>(std::move(*next));
        session.Reconfigure(run->Setup(), [this, held = std::move(*staged), run, changes] { return Take(held, *run, changes); });
    }

private:
    Result<GatewayRun, Failure> Prepared() const {
        const Result<GatewayConfig, Failure> config = ReadGatewayConfig(path_);
        if (!config) return Failed{config.error()};
        Result<GatewayRun, Failure> next = SetUpGateway(*config, path_, ProgramSettingsFolder());
        if (!next) return Failed{next.error()};
        next->plan.durationMs = current_.plan.durationMs;  // --duration runs from the start
        if (const Result<void, Failure> kept = CheckLineKept(current_, *next, path_); !kept) return Failed{kept.error()};
        for (const QString& warning : next->warnings)
            messages_.Say(Priority::Warning, QStringLiteral("qh7421d-cli gateway: warning: ") + warning);
        return next;
    }

    void Refuse(const Failure& failure) const {
        messages_.Say(Priority::Error, QStringLiteral("qh7421d-cli gateway: reload refused: ") +
                                           QString::fromStdString(failure.text) +
                                           QStringLiteral("; the configuration in use is kept"));
        if (RunState* state = outputs_.State()) state->ConfigReloaded(false, NowMs());
        service_.Ready(StartText(current_).toStdString());
    }

    // Between rounds, with the run's new devices and schedule.
    std::vector<PollSink*> Take(const std::shared_ptr<PollOutputs::Staged>& staged, const GatewayRun& next,
                                const RunChanges& changes) {
        if (const RunResult taken = outputs_.Take(staged); !taken)
            messages_.Say(Priority::Error, QStringLiteral("qh7421d-cli gateway: ") + QString::fromStdString(taken.error().text));
        current_.connection = next.connection;
        current_.devices = next.devices;
        current_.plan = next.plan;
        current_.outputs = WithoutPassword(next.outputs);
        if (changes.intervalMs)
            own_.lateRounds = std::make_unique<LateRoundsLog>(current_.plan.intervalMs, own_.sayLate);
        messages_.Say(Priority::Info,
                      QStringLiteral("reloaded %1: %2").arg(path_, QString::fromStdString(changes.Text())));
        if (RunState* state = outputs_.State()) state->ConfigReloaded(true, NowMs());
        service_.Ready(StartText(current_).toStdString());
        return Sinks();
    }

public:
    std::vector<PollSink*> Sinks() const {
        std::vector<PollSink*> sinks = outputs_.Sinks();
        sinks.push_back(own_.lateRounds.get());
        if (own_.watchdog) sinks.push_back(own_.watchdog.get());
        return sinks;
    }

private:
    QString path_;
    const ServiceManager& service_;
    const Messages& messages_;
    PollOutputs& outputs_;
    GatewayRun& current_;  // what is in use, without the MQTT password
    GatewaySinks& own_;
};

}  // namespace

int RunGateway(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Polls every device of one serial line as CONFIG (TOML) says, logs to CSV and publishes to MQTT,\n"
        "until SIGTERM or Ctrl-C; made to run as the service qh7421d-gateway@NAME, which reads\n"
        "/etc/qh7421d/gateway/NAME.toml. A commented example: /usr/share/doc/qh7421d/examples/gateway.toml.\n"
        "A bad file is refused before anything starts, with its line, the key and what is allowed."));
    parser.addPositionalArgument(QStringLiteral("CONFIG"), QStringLiteral("The configuration file."));
    parser.addOption({QStringLiteral("check"), QStringLiteral("Only check CONFIG and say whether it can be used.")});
    parser.addOption({QStringLiteral("duration"), QStringLiteral("Stop after a time such as 90s, 10m or 2h (default: run until stopped)."),
                      QStringLiteral("TIME")});
    AddServiceOptions(parser);  // Windows: the gateway as a service
    const QString moreHelp = QStringLiteral(
        "Under systemd (Type=notify) the gateway reports ready once the line, the files and the broker\n"
        "are open, pings the watchdog from its poll loop, and writes its messages with journald\n"
        "priorities. The MQTT password is read from the file named by password_file, never from CONFIG.\n");
    if (const std::optional<int> done = ParseCommandLine(parser, args, moreHelp)) return *done;
    if (parser.positionalArguments().size() != 1) return Fail(args, UsageFailure(QStringLiteral("give one CONFIG file")));
    if (const std::optional<int> done = RunServiceOption(parser, args, RunGateway)) return *done;

    const ServiceManager service;
    const Messages messages(service);
    if (!service.Problem().empty()) messages.Say(Priority::Warning, QString::fromStdString(service.Problem()));
    const QString path = parser.positionalArguments().front();
    std::optional<qint64> durationMs;
    if (parser.isSet(QStringLiteral("duration"))) {
        durationMs = ParseDuration(parser.value(QStringLiteral("duration")).toStdString());
        if (!durationMs || *durationMs <= 0)
            return messages.Fail(UsageFailure(QStringLiteral("--duration must be a time such as 90s, 10m or 2h")));
    }

    const Result<GatewayConfig, Failure> config = ReadGatewayConfig(path);
    if (!config) return messages.Fail(config.error());
    Result<GatewayRun, Failure> run = SetUpGateway(*config, path, ProgramSettingsFolder());
    if (!run) return messages.Fail(run.error());
    run->plan.durationMs = durationMs;
    for (const QString& warning : run->warnings)
        messages.Say(Priority::Warning, QStringLiteral("qh7421d-cli gateway: warning: ") + warning);
    if (parser.isSet(QStringLiteral("check"))) {
        // What would end the run at its start: the port not there, a log that cannot be written.
        if (const Result<void, Failure> line = LinePresent(run->connection.line); !line) return messages.Fail(line.error());
        if (const Result<void, Failure> csv = CsvPlaceUsable(run->outputs.csvFile, run->outputs.csvDir); !csv)
            return messages.Fail(csv.error());
        if (run->outputs.http && !run->outputs.http->webConfigFile.empty())  // read as the listener reads it
            if (const Result<void, Failure> web = CheckWebConfig(run->outputs.http->webConfigFile); !web)
                return messages.Fail(web.error());
        PrintOut(QStringLiteral("%1: usable; %2%3\n").arg(path, StartText(*run), ListenerText(*run)));
        return kExitOk;
    }

#ifdef SIGXFSZ
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    PollOutputs outputs;
    outputs.SetLog([&messages](const QString& line) { messages.Mqtt(line); });
    if (const RunResult built = outputs.Build(run->outputs, run->connection, run->devices); !built)
        return messages.Fail(built.error());
    run->outputs = WithoutPassword(std::move(run->outputs));

    GatewaySinks own;
    if (const auto period = service.WatchdogPeriod()) {
        own.watchdog = std::make_unique<WatchdogSink>(service, *period);
        if (*period < std::chrono::milliseconds(2 * run->plan.intervalMs))
            messages.Say(Priority::Warning, QStringLiteral("the watchdog period (%1 ms) is shorter than twice the interval; "
                                                           "the service may be restarted while it works")
                                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(*period).count()));
    }
    own.sayLate = [&messages](const QString& line) {
        messages.Say(Priority::Warning, QStringLiteral("qh7421d-cli gateway: ") + line);
    };
    own.lateRounds = std::make_unique<LateRoundsLog>(run->plan.intervalMs, own.sayLate);
    Reload reload(path, service, messages, outputs, *run, own);
    SessionHooks hooks;
    hooks.linesWhenPiped = false;  // the journal gets events, not a line per poll
    hooks.sinks = reload.Sinks();
    hooks.reconnected = [&outputs] { outputs.Reconnected(); };
    hooks.hangup = [&reload](SessionReload& session) { reload(session); };
    hooks.started = [&] {
        messages.Say(Priority::Info, StartText(*run));
        outputs.LineOpened();
        service.Ready(StartText(*run).toStdString());
    };
    hooks.summary = [&](const std::string& text) {
        service.Stopping();
        messages.Say(Priority::Info, QString::fromStdString(text));
    };
    const RunResult end = RunPollSession(run->connection, run->devices, run->plan, hooks);
    if (end) return kExitOk;
    return messages.Fail(end.error());
}

}  // namespace qh::cli
