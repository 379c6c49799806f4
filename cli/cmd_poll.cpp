// qh7421d-cli poll: measure on a fixed schedule, show and log every poll,
// summarise at the end.
#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "cli/measurement_options.h"
#include "options/option_values.h"
#include "cli/poll_outputs.h"
#include "poll/poll_session.h"
#include "poll/poll_run.h"

namespace qh::cli {

namespace {

// Measures repeatedly on a schedule. RunPoll reads the connection, pauses, measurement options and
// plan in turn, checks that the interval can hold a round, and only then builds the outputs and
// starts RunPollSession. ReadPlan turns the schedule options into a PollPlan. The session reports
// through hooks that refer to the PollOutputs object, so that object has to live until the session
// returns. It also has a fixed order of use: AddOptions before parsing, then Read, Build and
// Sinks.
Parsed<PollPlan> ReadPlan(const QCommandLineParser& parser) {
    const OptionTable table = ScheduleOptions();
    PollPlan plan;
    const Parsed<qint64> interval = RangeOption(parser, OptionNamed(table, "interval"));
    if (!interval) return Failed{interval.error()};
    plan.intervalMs = static_cast<int>(*interval);
    // The interval is read whether given or not, while count and duration are read only when
    // present. A limit that was not given keeps the value PollPlan starts with.
    if (parser.isSet(QStringLiteral("count"))) {
        const Parsed<qint64> count = RangeOption(parser, OptionNamed(table, "count"));
        if (!count) return Failed{count.error()};
        plan.count = *count;
    }
    if (parser.isSet(QStringLiteral("duration"))) {
        const Result<std::int64_t, std::string> duration =
            DurationValue(OptionNamed(table, "duration"), parser.value(QStringLiteral("duration")).toStdString());
        if (!duration) return Failed{QString::fromStdString(duration.error())};
        plan.durationMs = *duration;
    }
    return plan;
}

}  // namespace

int RunPoll(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures every --interval ms until --count polls, --duration, Ctrl-C or SIGTERM.\n"
                       "With a list of addresses every device is asked in turn each interval (--count counts\n"
                       "rounds), one request at a time; an interval shorter than the line can carry (one request\n"
                       "and reply of each device at the baud rate, with the 3.5-character silence after each\n"
                       "frame and the --gap before each request; with --gap also for one device) is refused\n"
                       "with the shortest that fits; rounds that still run over are counted.\n"
                       "On a terminal one status line is updated in place; piped, one line per poll:\n"
                       "time, device, outcome, temperature, humidity, round-trip ms. The summary goes to stderr.\n"
                       "On tcp:// and rfc2217:// a broken connection costs only the polls until the line is back\n"
                       "(outcome port_error); it is connected again after 0.5 s, then up to 5 s apart, beside the\n"
                       "schedule, and the summary counts the reconnects. A local port that fails ends the run."));
    AddConnectionOptions(parser, AddressForm::List);
    AddPauseOptions(parser);
    AddMeasurementOptions(parser);
    AddOptions(parser, ScheduleOptions());
    PollOutputs outputs;
    // The outputs register their own options and supply the help text for them, so this must come
    // before the command line is parsed.
    outputs.AddOptions(parser);
    const QString moreHelp = QString::fromStdString(ConnectionHelp()) + QLatin1Char('\n') + outputs.Help();
    if (const std::optional<int> done = ParseCommandLine(parser, args, moreHelp)) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;

    // In the List form several devices may be named; ReadConnection puts their addresses here.
    std::vector<std::uint8_t> addresses;
    Result<Connection, Failure> connection = ReadConnection(parser, ProgramSettingsFolder(), &addresses);
    if (!connection) return Fail(args, connection.error());
    // The pauses are stored in the connection, which is why it is not const. The gap used in the
    // interval check below is valid only after this step.
    if (const Result<void, Failure> pauses = ReadPauses(parser, *connection); !pauses) return Fail(args, pauses.error());
    const Parsed<MeasurementOptions> options = ReadMeasurementOptions(parser);
    if (!options) return Fail(args, UsageFailure(options.error()));
    const Parsed<PollPlan> plan = ReadPlan(parser);
    if (!plan) return Fail(args, UsageFailure(plan.error()));
    std::vector<PollDevice> devices;
    // One device per address, in the order given, all with the same measurement options.
    for (const std::uint8_t address : addresses) devices.push_back({address, {}, *options});
    const int gapMs = connection->pauses.gapMs;
    // A value is the shortest interval that fits, and an empty result means the chosen one does.
    // The check stands before the outputs are built, so a refused interval leaves none behind. The
    // gap appears in the message only when it is above zero: 5 gives " with --gap 5 ms".
    if (const std::optional<qint64> shortest = IntervalTooShort(devices, connection->baud, plan->intervalMs, gapMs)) {
        const QString gap = gapMs > 0 ? QStringLiteral(" with --gap %1 ms").arg(gapMs) : QString();
        return Fail(args, UsageFailure(QStringLiteral("--interval %1 ms is too short for %2 devices at %3 baud%4; the "
                                                      "shortest that fits is %5 ms")
                                           .arg(plan->intervalMs)
                                           .arg(devices.size())
                                           .arg(connection->baud)
                                           .arg(gap)
                                           .arg(*shortest)));
    }

    // Read settles which outputs are wanted and can still refuse; Build, further down, takes over
    // that choice and sets them up.
    Result<RunOutputs, Failure> choice = outputs.Read(parser, *connection, devices);
    if (!choice) return Fail(args, choice.error());
#ifdef Q_OS_UNIX
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (const RunResult built = outputs.Build(std::move(*choice), *connection, devices); !built)
        return Fail(args, built.error());

    SessionHooks hooks;
    hooks.sinks = outputs.Sinks();
    // This hook and the one for started hold a reference to outputs. That is valid because the
    // session runs to its end inside this function.
    hooks.reconnected = [&outputs] { outputs.Reconnected(); };
    hooks.silentRunFails = true;
    hooks.started = [&outputs] { outputs.LineOpened(); };
    const RunResult end = RunPollSession(*connection, devices, *plan, hooks);
    return end ? kExitOk : Fail(args, end.error());
}

// Only a run that draws its chart loads the GUI libraries.
bool PollNeedsGui(const QStringList& args) {
    // Help wins over --plot, since a run that prints help draws no chart.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return false;
    // Both spellings count, "--plot FILE" as two words and "--plot=FILE" as one. Comparing with
    // the equals sign keeps a longer option that merely begins with --plot from matching.
    return std::any_of(args.begin(), args.end(), [](const QString& arg) {
        return arg == u"--plot" || arg.startsWith(QStringLiteral("--plot="));
    });
}

}  // namespace qh::cli
