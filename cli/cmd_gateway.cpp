// qh7421d-cli gateway CONFIG: the poll of a whole line from a configuration
// file, as a long-running service: every device each interval, CSV and MQTT
// as configured, readiness and watchdog for systemd, messages for journald.
#include <QCommandLineParser>
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_code_help.h"
#include "gateway/gateway_setup.h"
#include "options/option_values.h"
#include "cli/poll_outputs.h"
#include "poll/poll_session.h"
#include "gateway/gateway_config.h"
#include "gateway/late_rounds_log.h"
#include "gateway/watchdog_sink.h"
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
    // The broker's events: a loss, dropped or unsent readings and a device
    // gone quiet are warnings, the rest is information.
    void Mqtt(const QString& line) const {
        const bool bad = line.contains(QLatin1String("lost the broker")) || line.contains(QLatin1String("dropping")) ||
                         line.contains(QLatin1String("could not be sent")) || line.contains(QLatin1String("refused")) ||
                         line.endsWith(QLatin1String(": offline"));
        Say(bad ? Priority::Warning : Priority::Info, line);
    }

private:
    const ServiceManager& service_;
};

OutputChoice Outputs(GatewayRun&& run) {
    OutputChoice choice;
    choice.csvFile = std::move(run.csvFile);
    choice.csvDir = std::move(run.csvDir);
    choice.mqtt = std::move(run.mqtt);
    if (run.http) choice.http = HttpChoice{*run.http, run.offlineAfter};
    return choice;
}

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
    if (!run.http) return {};
    return QStringLiteral("; HTTP on %1 (%2)")
        .arg(QString::fromStdString(ListenAddressText(*run.http)),
             IsLoopback(*run.http) ? QStringLiteral("this machine only") : QStringLiteral("reachable from the network"));
}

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
    const QString moreHelp = QStringLiteral(
        "Under systemd (Type=notify) the gateway reports ready once the line, the files and the broker\n"
        "are open, pings the watchdog from its poll loop, and writes its messages with journald\n"
        "priorities. The MQTT password is read from the file named by password_file, never from CONFIG.\n");
    if (const std::optional<int> done = ParseCommandLine(parser, args, moreHelp)) return *done;
    if (parser.positionalArguments().size() != 1) return Fail(args, UsageFailure(QStringLiteral("give one CONFIG file")));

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
        PrintOut(QStringLiteral("%1: usable; %2%3\n").arg(path, StartText(*run), ListenerText(*run)));
        return kExitOk;
    }

#ifdef SIGXFSZ
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    PollOutputs outputs;
    outputs.SetLog([&messages](const QString& line) { messages.Mqtt(line); });
    OutputChoice choice = Outputs(std::move(*run));
    if (const RunResult built = outputs.Build(std::move(choice), run->connection, run->devices); !built)
        return messages.Fail(built.error());

    std::unique_ptr<WatchdogSink> watchdog;
    if (const auto period = service.WatchdogPeriod()) {
        watchdog = std::make_unique<WatchdogSink>(service, *period);
        if (*period < std::chrono::milliseconds(2 * run->plan.intervalMs))
            messages.Say(Priority::Warning, QStringLiteral("the watchdog period (%1 ms) is shorter than twice the interval; "
                                                           "the service may be restarted while it works")
                                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(*period).count()));
    }
    LateRoundsLog lateRounds(run->plan.intervalMs, [&messages](const QString& line) {
        messages.Say(Priority::Warning, QStringLiteral("qh7421d-cli gateway: ") + line);
    });
    SessionHooks hooks;
    hooks.linesWhenPiped = false;  // the journal gets events, not a line per poll
    hooks.sinks = outputs.Sinks();
    hooks.reconnected = [&outputs] { outputs.Reconnected(); };
    hooks.sinks.push_back(&lateRounds);
    if (watchdog) hooks.sinks.push_back(watchdog.get());
    hooks.started = [&] {
        messages.Say(Priority::Info, StartText(*run));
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
