// Time and peak memory of `qh7421d-cli plot` on a log of 1,000,000 polls,
// beside gnuplot drawing the same two columns of the same file to PNG, in
// the same run; and whether the one-poll spike in the log shows in the chart.
// A program to run by hand (bench/plot/bench_plot.sh), not a test.
//
//   build/bench_plot [--rows N] [--runs N] [--keep DIR]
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
// 997th poll lost, ten minutes of lost polls in the middle, one poll of
// kSpikeTemperature at row `spikeRow`.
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
    const long gapTo = gapFrom + 12000;  // 10 min at 50 ms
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

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("qh7421d-cli plot against gnuplot on one large CSV log"));
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("rows in the log (default 1000000)"),
                                        QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of each, interleaved (default 3)"),
                                        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("write the log and charts to DIR and keep them"),
                                        QStringLiteral("DIR"));
    parser.addOptions({rowsOption, runsOption, keepOption});
    parser.process(app);
    const long rows = std::max(1000L, parser.value(rowsOption).toLong());
    const int runs = std::clamp(parser.value(runsOption).toInt(), 1, 50);

    QTemporaryDir temporary;
    const QString dir = parser.isSet(keepOption) ? parser.value(keepOption) : temporary.path();
    QDir().mkpath(dir);
    const QString log = dir + QStringLiteral("/bench.csv");
    const QString ours = dir + QStringLiteral("/qh7421d-cli.png");
    const QString theirs = dir + QStringLiteral("/gnuplot.png");
    const long spikeRow = rows * 2 / 3 + 1;
    std::printf("writing %ld rows (one-poll spike at row %ld) ...\n", rows, spikeRow);
    if (!WriteLog(log, rows, spikeRow)) {
        std::fprintf(stderr, "bench_plot: cannot write %s\n", qPrintable(log));
        return 1;
    }
    std::printf("log: %s, %.1f MiB\n", qPrintable(log), double(QFileInfo(log).size()) / 1048576.0);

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

    std::printf("qh7421d-cli plot %s -o %s --size 1200x700\ngnuplot -e \"%s\"\n", qPrintable(log), qPrintable(ours),
                script.c_str());
    std::vector<double> ourTimes, theirTimes;
    long ourPeak = 0, theirPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const RunFigures a = Run(ourArgs);
        const RunFigures b = Run(gnuplotArgs);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "bench_plot: a run failed (qh7421d-cli %d, gnuplot %d)\n", a.status, b.status);
            return 1;
        }
        ourTimes.push_back(a.seconds);
        theirTimes.push_back(b.seconds);
        ourPeak = std::max(ourPeak, a.peakKiB);
        theirPeak = std::max(theirPeak, b.peakKiB);
        std::printf("run %d: qh7421d-cli %.2f s %.0f MiB, gnuplot %.2f s %.0f MiB\n", i + 1, a.seconds,
                    double(a.peakKiB) / 1024, b.seconds, double(b.peakKiB) / 1024);
    }
    const double ourTime = Median(ourTimes);
    const double theirTime = Median(theirTimes);
    const bool spike = SpikeShows(ours);
    std::printf("\n%-12s %10s %12s\n", "", "median s", "peak MiB");
    std::printf("%-12s %10.2f %12.0f\n", "qh7421d-cli", ourTime, double(ourPeak) / 1024);
    std::printf("%-12s %10.2f %12.0f\n", "gnuplot", theirTime, double(theirPeak) / 1024);
    std::printf("time ratio qh7421d-cli / gnuplot: %.2f (aim <= 0.05)\n", ourTime / theirTime);
    std::printf("peak memory: %.0f MiB (aim < 200)\n", double(ourPeak) / 1024);
    std::printf("one-poll spike visible in the chart: %s\n", spike ? "yes" : "NO");
    std::printf("load average: %s", [] {
        static char line[64] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(line, sizeof line, f))
                std::snprintf(line, sizeof line, "?\n");
            std::fclose(f);
        }
        return line;
    }());
    return spike ? 0 : 1;
}
