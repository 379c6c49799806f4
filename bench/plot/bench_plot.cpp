// Time and peak memory of `qh7421d-cli plot` on logs of 10 to 1,000,000
// polls (--rows), beside gnuplot drawing the same two columns of the same
// file to PNG, in the same run, size after size; and whether the one-poll
// spike in each log shows in the chart.
// A program to run by hand (bench/plot/bench_plot.sh), not a test.
//
//   build/bench_plot [--rows N,N,...] [--runs N] [--keep DIR]
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include "tests/support/build_paths.h"

extern char** environ;

namespace {

constexpr double kSpikeTemperature = 60.0;

struct RunFigures {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs argv to its end; wall time and the child's own peak resident memory.
RunFigures Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    RunFigures figures;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return figures;
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    figures.seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    figures.peakKiB = usage.ru_maxrss;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return figures;
}

// 50 ms polls from 2026-12-16T06:00:00Z: slow drift with noise, every
// 997th poll lost, a fiftieth of the polls (at most ten minutes) lost in
// the middle, one poll of kSpikeTemperature at row `spikeRow`.
bool WriteLog(const QString& path, long rows, long spikeRow)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!out)
        return false;
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::fputs("time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms\n", out);
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 0.05);
    const std::int64_t startMs = 1797400800000;  // 2026-12-16T06:00:00Z
    const long gapFrom = rows / 2;
    const long gapTo = gapFrom + std::min(rows / 50, 12000L);  // 10 min at 50 ms at most
    for (long i = 0; i < rows; ++i) {
        const std::int64_t ms = startMs + std::int64_t(i) * 50;
        const std::time_t seconds = std::time_t(ms / 1000);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char stamp[80];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
        if (i % 997 == 0 || (i >= gapFrom && i < gapTo)) {
            std::fprintf(out, "%s,1,,,,,timeout,\n", stamp);
            continue;
        }
        const double hours = double(i) * 0.05 / 3600.0;
        double temperature = std::round((25.0 + 1.5 * std::sin(hours) + noise(random)) * 100) / 100;
        const double humidity = std::round((45.0 + 5.0 * std::cos(hours * 0.7) + noise(random)) * 100) / 100;
        if (i == spikeRow)
            temperature = kSpikeTemperature;
        std::fprintf(out, "%s,1,%ld,%ld,%.2f,%.2f,answered,%.1f\n", stamp, std::lround(temperature * 100),
                     std::lround(humidity * 100), temperature, humidity, 11.0 + double(i % 7) * 0.3);
    }
    return std::fclose(out) == 0;
}

bool IsTemperatureColour(QRgb c) { return qRed(c) > 140 && qGreen(c) < 80 && qBlue(c) < 80; }

// The spike is the only temperature far above the 23.5 to 26.5 °C band, so
// the axis reaches up to it and only the spike can draw the series' colour
// in the top quarter of the plot area (right of the temperature axis).
bool SpikeShows(const QString& png)
{
    const QImage image(png);
    if (image.isNull())
        return false;
    // The temperature axis: the longest vertical run of its hue.
    int axisX = -1, axisTop = 0, axisLength = 0;
    for (int x = 0; x < image.width() / 3; ++x) {
        int start = 0;
        for (int y = 0; y <= image.height(); ++y) {
            const bool reddish = y < image.height() && qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 50;
            if (reddish)
                continue;
            if (y - start > axisLength) {
                axisX = x;
                axisTop = start;
                axisLength = y - start;
            }
            start = y + 1;
        }
    }
    if (axisX < 0)
        return false;
    for (int y = axisTop; y < axisTop + axisLength / 4; ++y)
        for (int x = axisX + 3; x < image.width(); ++x)
            if (IsTemperatureColour(image.pixel(x, y)))
                return true;
    return false;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One size: both programs run `runs` times, interleaved.
struct SizeFigures {
    long rows = 0;
    double ourTime = 0;
    double theirTime = 0;
    long ourPeak = 0;
    long theirPeak = 0;
    bool spike = false;
};

bool Measure(const QString& dir, long rows, int runs, SizeFigures& figures)
{
    const QString log = dir + QStringLiteral("/bench-%1.csv").arg(rows);
    const QString ours = dir + QStringLiteral("/qh7421d-cli-%1.png").arg(rows);
    const QString theirs = dir + QStringLiteral("/gnuplot-%1.png").arg(rows);
    const long spikeRow = rows * 2 / 3 + 1;
    if (!WriteLog(log, rows, spikeRow)) {
        std::fprintf(stderr, "bench_plot: cannot write %s\n", qPrintable(log));
        return false;
    }
    const std::string cli = QString::fromUtf8(qh::built::CliProgram()).toStdString();
    const std::vector<std::string> ourArgs{cli, "plot", log.toStdString(), "-o", ours.toStdString(), "--size", "1200x700"};
    const std::string script =
        // The gd terminal: gnuplot's fastest PNG (pngcairo took ten times as long here).
        "set terminal png size 1200,700; set output '" + theirs.toStdString() + "';"
        " set datafile separator ','; set xdata time; set timefmt '%Y-%m-%dT%H:%M:%SZ'; set format x '%H:%M';"
        " set ytics nomirror; set y2tics; set ylabel 'Temperature (°C)'; set y2label 'Relative humidity (%)';"
        " plot '" + log.toStdString() + "' using 1:5 with lines title 'Temperature',"
        " '' using 1:6 axes x1y2 with lines title 'Humidity'";
    const std::vector<std::string> gnuplotArgs{"gnuplot", "-e", script};
    if (rows == 1000)
        std::printf("qh7421d-cli plot LOG -o OUT.png --size 1200x700\ngnuplot -e \"%s\"\n\n", script.c_str());

    std::vector<double> ourTimes, theirTimes;
    figures = SizeFigures{rows};
    for (int i = 0; i < runs; ++i) {
        const RunFigures a = Run(ourArgs);
        const RunFigures b = Run(gnuplotArgs);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "bench_plot: a run of %ld rows failed (qh7421d-cli %d, gnuplot %d)\n", rows, a.status,
                         b.status);
            return false;
        }
        ourTimes.push_back(a.seconds);
        theirTimes.push_back(b.seconds);
        figures.ourPeak = std::max(figures.ourPeak, a.peakKiB);
        figures.theirPeak = std::max(figures.theirPeak, b.peakKiB);
    }
    figures.ourTime = Median(ourTimes);
    figures.theirTime = Median(theirTimes);
    figures.spike = SpikeShows(ours);
    QFile::remove(log);  // the large ones fill a temporary folder
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("qh7421d-cli plot against gnuplot on CSV logs of several sizes"));
    parser.addHelpOption();
    const QCommandLineOption rowsOption(
        QStringLiteral("rows"), QStringLiteral("rows of each log, comma-separated (default 10,100,300,1000,10000,100000,1000000)"),
        QStringLiteral("N,N,..."), QStringLiteral("10,100,300,1000,10000,100000,1000000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of each, interleaved (default 5)"),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("write the charts to DIR and keep them"),
                                        QStringLiteral("DIR"));
    parser.addOptions({rowsOption, runsOption, keepOption});
    parser.process(app);
    std::vector<long> sizes;
    for (const QString& text : parser.value(rowsOption).split(u',', Qt::SkipEmptyParts)) {
        const long rows = text.trimmed().toLong();
        if (rows < 10) {
            std::fprintf(stderr, "bench_plot: --rows: '%s' is not a number of rows from 10 up\n", qPrintable(text));
            return 2;
        }
        sizes.push_back(rows);
    }
    const int runs = std::clamp(parser.value(runsOption).toInt(), 1, 50);

    QTemporaryDir temporary;
    const QString dir = parser.isSet(keepOption) ? parser.value(keepOption) : temporary.path();
    QDir().mkpath(dir);

    std::vector<SizeFigures> table;
    for (const long rows : sizes) {
        std::printf("%ld rows ...\n", rows);
        std::fflush(stdout);
        SizeFigures figures;
        if (!Measure(dir, rows, runs, figures))
            return 1;
        table.push_back(figures);
    }
    std::printf("\nmedian of %d runs, each chart 1200x700 PNG\n", runs);
    std::printf("%10s %14s %10s %8s %16s %12s %6s\n", "rows", "qh7421d-cli s", "gnuplot s", "ratio", "qh7421d-cli MiB",
                "gnuplot MiB", "spike");
    bool spikes = true;
    for (const SizeFigures& f : table) {
        std::printf("%10ld %14.3f %10.3f %8.2f %16.0f %12.0f %6s\n", f.rows, f.ourTime, f.theirTime, f.ourTime / f.theirTime,
                    double(f.ourPeak) / 1024, double(f.theirPeak) / 1024, f.spike ? "yes" : "NO");
        spikes = spikes && f.spike;
    }
    std::printf("aim: ratio < 1 at every size; at 1,000,000 rows <= 0.05 and peak memory < 200 MiB\n");
    std::printf("load average: %s", [] {
        static char line[64] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(line, sizeof line, f))
                std::snprintf(line, sizeof line, "?\n");
            std::fclose(f);
        }
        return line;
    }());
    return spikes ? 0 : 1;
}
