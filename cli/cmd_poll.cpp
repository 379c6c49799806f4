// qh7421d-cli poll: measure on a fixed schedule, show and log every poll,
// summarise at the end.
#include <QCoreApplication>
#include <algorithm>
#include <QEventLoop>
#include <csignal>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#endif

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_codes.h"
#include "cli/measurement_options.h"
#include "cli/option_values.h"
#include "cli/poll_outputs.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "poll/poll_console.h"
#include "poll/poll_run.h"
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

constexpr qint64 kShortestIntervalMs = 50;  // the window's cyclic range
constexpr qint64 kLongestIntervalMs = 60000;

std::optional<PollPlan> ReadPlan(const QCommandLineParser& parser, QString& error) {
    PollPlan plan;
    const std::optional<qint64> interval =
        RangeOption(parser, QStringLiteral("interval"), kShortestIntervalMs, kLongestIntervalMs, 1000, error);
    if (!interval) return std::nullopt;
    plan.intervalMs = static_cast<int>(*interval);
    if (parser.isSet(QStringLiteral("count"))) {
        plan.count = RangeOption(parser, QStringLiteral("count"), 1, 1'000'000'000, 0, error);
        if (!plan.count) return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("duration"))) {
        const QString text = parser.value(QStringLiteral("duration"));
        plan.durationMs = ParseDuration(text);
        if (!plan.durationMs || *plan.durationMs <= 0) {
            error = QStringLiteral("--duration must be a time such as 90s, 10m or 2h, at most a year (got \"%1\")").arg(text);
            return std::nullopt;
        }
    }
    return plan;
}

}  // namespace

int RunPoll(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures every --interval ms until --count polls, --duration, Ctrl-C or SIGTERM.\n"
                       "On a terminal one status line is updated in place; piped, one line per poll:\n"
                       "time, device, outcome, temperature, humidity, round-trip ms. The summary goes to stderr.\n"
                       "On tcp:// and rfc2217:// a broken connection costs only the polls until the line is back\n"
                       "(outcome port_error); it is connected again after 0.5 s, then up to 5 s apart, beside the\n"
                       "schedule, and the summary counts the reconnects. A local port that fails ends the run."));
    AddConnectionOptions(parser);
    AddMeasurementOptions(parser);
    parser.addOption({QStringLiteral("interval"), QStringLiteral("Start a poll every MS ms, 50 to 60000 (default 1000)."),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Stop after N polls."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("duration"), QStringLiteral("Stop after a time such as 90s, 10m or 2h."), QStringLiteral("TIME")});
    PollOutputs outputs;
    outputs.AddOptions(parser);
    const QString moreHelp = ConnectionHelp() + QLatin1Char('\n') + outputs.Help();
    if (const std::optional<int> done = ParseCommandLine(parser, args, moreHelp)) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;

    QString error;
    const std::optional<Connection> connection =
        ReadConnection(parser, ProgramSettingsFolder(), error);
    if (!connection) return Fail(args, kExitUsage, error);
    const std::optional<MeasurementOptions> options = ReadMeasurementOptions(parser, error);
    if (!options) return Fail(args, kExitUsage, error);
    const std::optional<PollPlan> plan = ReadPlan(parser, error);
    if (!plan) return Fail(args, kExitUsage, error);

#ifdef Q_OS_UNIX
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    int exitCode = kExitOk;
    if (!outputs.Build(parser, *connection, error, exitCode)) return Fail(args, exitCode, error);

    const std::unique_ptr<qh::LinePort> line_port = qh::MakeLinePort(connection->device);
    qh::LinePort& port = *line_port;
    if (!OpenLine(port, connection->device, connection->baud, error, connection->ConnectWaitMs())) return Fail(args, kExitPort, error);

    std::unique_ptr<PollSink> console;
    if (StdoutIsTerminal())
        console = std::make_unique<StatusLine>(stdout);
    else
        console = std::make_unique<PollLines>(stdout);
    PollTally tally;
    if (connection->Remote()) tally.TrackReconnects();
    QObject::connect(&port, &LinePort::restored, [&tally] { tally.CountReconnect(); });
    TallySink summary(tally);
    std::vector<PollSink*> sinks{&summary, console.get()};
    for (PollSink* sink : outputs.Sinks()) sinks.push_back(sink);

    Transaction transaction(&port);
    PollRun run(transaction, *connection, *options, *plan, sinks);
    // Ctrl-C and SIGTERM end the run normally, with its summary.
    StopSignals stopSignals;
    StopNotifier stopNotifier(stopSignals);
    QObject::connect(&stopNotifier, &StopNotifier::stopped, &run, &PollRun::Stop);
    QEventLoop loop;
    QObject::connect(&run, &PollRun::ended, &loop, &QEventLoop::quit);
    run.Start();
    if (run.Running()) loop.exec();

    std::fputs(tally.Summary().toUtf8().constData(), stderr);
    if (run.exitCode() != kExitOk) return Fail(args, run.exitCode(), run.error());
    return kExitOk;
}

// Only a run that draws its chart loads the GUI libraries.
bool PollNeedsGui(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return false;
    return std::any_of(args.begin(), args.end(), [](const QString& arg) {
        return arg == u"--plot" || arg.startsWith(QStringLiteral("--plot="));
    });
}

}  // namespace qh::cli
