// qh7421d-cli plot: a chart (PNG or SVG) of a CSV log written by `poll --csv`.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "chart/chart_loader.h"
#include "chart/device_plots.h"
#include "chart/chart_spec.h"
#include "chart/time_arg.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_code_help.h"
#include "poll/csv_log_reader.h"

namespace qh::cli {

namespace {

constexpr const char* kName = "qh7421d-cli plot";

struct PlotArgs {
    QString log;
    QString output;
    ChartFormat format = ChartFormat::Png;
    std::optional<TimeArg> from;
    std::optional<TimeArg> to;
    std::optional<int> device;
    ChartSpec spec;
};

Failed<Failure> Refused(FailureKind kind, const QString& message) { return Failed{Failure{kind, message.toStdString()}}; }
Failed<Failure> UsageError(const QString& message) { return Failed{UsageFailure(message)}; }
Failed<Failure> FileError(const QString& message) { return Refused(FailureKind::Output, message); }

std::optional<QSize> ParseSize(const QString& text)
{
    const QStringList parts = text.toLower().split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const QSize size(parts[0].toInt(&okW), parts[1].toInt(&okH));
    if (!okW || !okH || size.width() < kMinChartSize.width() || size.height() < kMinChartSize.height()
        || size.width() > kMaxChartSize.width() || size.height() > kMaxChartSize.height())
        return std::nullopt;
    return size;
}

struct PlotOptions {
    QCommandLineOption output;
    QCommandLineOption from;
    QCommandLineOption to;
    QCommandLineOption title;
    QCommandLineOption size;
    QCommandLineOption device;
    QCommandLineOption utc;
};

PlotOptions AddPlotOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Draws the temperature and humidity of a CSV log written by 'poll --csv' as a chart:\n"
        "temperature on the left axis (°C), humidity on the right (%), against time in the\n"
        "local time zone (named on the axis), a line of each for every device in the log\n"
        "(--device chooses one). Lines break where polls were lost, readings were invalid or\n"
        "the log has a gap. The legend gives each device's min, mean and max of each reading.\n"
        "Rows that cannot be read are skipped and reported by line number.\n\n"
        "TIME for --from and --to is either written as in the log (2026-12-16T08:30:00.000Z,\n"
        "or with an offset such as +01:00) or relative to the log's end, the time of its\n"
        "latest row: -90s, -30m, -2h, -1d, -1h30m.\n\n"
        "Example: qh7421d-cli plot run.csv -o run.png --from -2h --title 'Chamber 3 soak'"));
    parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("the CSV log to draw"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("write the chart to FILE; .png or .svg (required)"),
                                    QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("draw from TIME on (default: the log's start)"),
                                  QStringLiteral("TIME"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("draw up to TIME (default: the log's end)"),
                                QStringLiteral("TIME"));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QStringLiteral("heading of the chart (the device and time range stay below it)"),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("picture size in pixels, %1x%2 to %3x%4 (default 1200x700)")
                                      .arg(kMinChartSize.width())
                                      .arg(kMinChartSize.height())
                                      .arg(kMaxChartSize.width())
                                      .arg(kMaxChartSize.height()),
                                  QStringLiteral("WxH"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("only the rows of device N (0 to 255); default: every row"),
                                    QStringLiteral("N"));
    const QCommandLineOption utc(QStringLiteral("utc"), QStringLiteral("show times in UTC, not the local time zone"));
    parser.addOptions({output, from, to, title, size, device, utc});
    return {output, from, to, title, size, device, utc};
}

// What the command line asks for, or why it cannot be done (Usage).
Result<PlotArgs, Failure> ReadPlotArgs(const QCommandLineParser& parser, const PlotOptions& options)
{
    const auto& [output, from, to, title, size, device, utc] = options;
    PlotArgs args;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return UsageError(positional.isEmpty() ? QStringLiteral("give the CSV log to draw (see --help)")
                                               : QStringLiteral("one CSV log at a time, not %1").arg(positional.size()));
    args.log = positional.front();

    if (!parser.isSet(output))
        return UsageError(QStringLiteral("--output FILE is required (a .png or .svg file)"));
    args.output = parser.value(output);
    const auto format = ChartFormatFor(args.output);
    if (!format)
        return UsageError(QStringLiteral("--output: '%1' must end in .png or .svg").arg(args.output));
    if (const std::optional<QString> missing = ChartFormatMissing(*format))
        return UsageError(QStringLiteral("--output: %1").arg(*missing));
    args.format = *format;

    for (const auto& [option, target] : {std::pair{&from, &args.from}, std::pair{&to, &args.to}}) {
        if (!parser.isSet(*option))
            continue;
        const QString text = parser.value(*option);
        *target = ParseTimeArg(text.toStdString());
        if (!*target)
            return UsageError(QStringLiteral("--%1: '%2' is not a time such as 2026-12-16T08:30:00Z or -2h")
                                  .arg(option->names().front(), text));
    }
    if (parser.isSet(size)) {
        const auto parsed = ParseSize(parser.value(size));
        if (!parsed)
            return UsageError(QStringLiteral("--size: '%1' is not WxH from %2x%3 to %4x%5")
                                  .arg(parser.value(size))
                                  .arg(kMinChartSize.width())
                                  .arg(kMinChartSize.height())
                                  .arg(kMaxChartSize.width())
                                  .arg(kMaxChartSize.height()));
        args.spec.size = *parsed;
    }
    if (parser.isSet(device)) {
        bool ok = false;
        const int n = parser.value(device).toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return UsageError(QStringLiteral("--device: '%1' is not a number from 0 to 255").arg(parser.value(device)));
        args.device = n;
    }
    args.spec.title = parser.value(title);
    args.spec.utc = parser.isSet(utc);
    return args;
}

Result<void, Failure> OpenLog(const QString& path, std::ifstream& in)
{
    if (QFileInfo(path).isDir())
        return FileError(QStringLiteral("cannot read '%1': it is a folder").arg(path));
    in.open(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return FileError(QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

Failed<Failure> NoRow(const QString& path)
{
    return Refused(FailureKind::NoData, QStringLiteral("'%1' holds no readable row").arg(path));
}

// The time of the log's latest readable row, for times relative to its end.
Result<std::int64_t, Failure> LogEnd(const QString& path)
{
    std::ifstream in;
    if (const Result<void, Failure> opened = OpenLog(path, in); !opened)
        return Failed{opened.error()};
    CsvLogReader reader(in);
    LogRow row;
    std::optional<std::int64_t> end;
    while (reader.Next(row))
        end = std::max(end.value_or(row.timeMs), row.timeMs);
    if (!end) return NoRow(path);
    return *end;
}

QString LineList(const std::vector<long>& lines, long total)
{
    QStringList numbers;
    for (const long line : lines)
        numbers << QString::number(line);
    QString text = numbers.join(QStringLiteral(", "));
    if (total > long(lines.size()))
        text += QStringLiteral(", ...");
    return text;
}

// Draws the chart the command line asks for.
Result<void, Failure> Plot(PlotArgs args)
{
    // Relative times need the log's end before the drawing pass.
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    if ((args.from && args.from->relative) || (args.to && args.to->relative)) {
        const Result<std::int64_t, Failure> end = LogEnd(args.log);
        if (!end)
            return Failed{end.error()};
        if (args.from)
            fromMs = args.from->At(*end);
        if (args.to)
            toMs = args.to->At(*end);
    } else {
        if (args.from)
            fromMs = args.from->ms;
        if (args.to)
            toMs = args.to->ms;
    }
    if (fromMs && toMs && *fromMs >= *toMs)
        return UsageError(QStringLiteral("--from must be earlier than --to"));

    std::ifstream in;
    if (const Result<void, Failure> opened = OpenLog(args.log, in); !opened)
        return opened;
    // Opened before the long read, so a bad output path fails at once; the
    // file appears only when the chart is complete.
    QSaveFile out(args.output);
    if (!out.open(QIODevice::WriteOnly))
        return FileError(QStringLiteral("cannot write '%1': %2").arg(args.output, out.errorString()));

    CsvLogReader reader(in);
    DevicePlots plots(ReducerCapacityFor(args.spec.size));
    LogRow row;
    while (reader.Next(row)) {
        if ((fromMs && row.timeMs < *fromMs) || (toMs && row.timeMs > *toMs))
            continue;
        if (args.device && row.device != *args.device)
            continue;
        plots.Add(row.device, Sample{row.timeMs, {row.temperature, row.humidity}, row.answered});
    }
    if (in.bad())
        return FileError(QStringLiteral("reading '%1' failed: %2").arg(args.log, QString::fromLocal8Bit(std::strerror(errno))));

    if (reader.skippedCount() > 0)
        std::fprintf(stderr, "%s: %s: skipped %ld unreadable row%s (line %s)\n", kName, qPrintable(args.log),
                     reader.skippedCount(), reader.skippedCount() == 1 ? "" : "s",
                     qPrintable(LineList(reader.firstSkippedLines(), reader.skippedCount())));
    if (plots.samples() == 0) {
        out.cancelWriting();
        if (reader.rowsRead() == 0)
            return NoRow(args.log);
        return Refused(FailureKind::NoData, QStringLiteral("'%1' holds %2 rows, none of them in the chosen time range or device")
                                                .arg(args.log)
                                                .arg(reader.rowsRead()));
    }

    args.spec.skippedRows = reader.skippedCount();
    args.spec.fromMs = fromMs;
    args.spec.toMs = toMs;
    ChartModule chart;
    if (Result<void, Failure> loaded = chart.Load(ChartModule::Candidates(QCoreApplication::applicationDirPath())); !loaded)
        return loaded;
    if (const Result<void, Failure> written = chart.WriteChart(plots, args.spec, args.format, out); !written)
        return FileError(QStringLiteral("cannot write '%1': %2").arg(args.output, QString::fromStdString(written.error().text)));
    if (!out.commit())
        return FileError(QStringLiteral("cannot write '%1': %2").arg(args.output, out.errorString()));
    return {};
}

}  // namespace

int RunPlot(const QStringList& arguments)
{
    QCommandLineParser parser;
    const PlotOptions options = AddPlotOptions(parser);
    if (const std::optional<int> done = ParseCommandLine(parser, arguments, QString()))
        return *done;
    Result<PlotArgs, Failure> args = ReadPlotArgs(parser, options);
    if (!args)
        return Fail(arguments, args.error());
    const Result<void, Failure> plotted = Plot(std::move(*args));
    return plotted ? kExitOk : Fail(arguments, plotted.error());
}

// --help draws nothing.
bool PlotNeedsGui(const QStringList& args)
{
    return !args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h"));
}

}  // namespace qh::cli
