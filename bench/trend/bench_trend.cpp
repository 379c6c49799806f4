// 24 hours of polls at 50 ms (1,728,000) for the trend: the memory the store
// takes, and the time to draw the trend window following the session, zoomed
// out over all of it, zoomed into ten minutes and two hours of it, and panned.
//   build/bench_trend [polls]     (QT_QPA_PLATFORM=offscreen without a screen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>
#include <vector>

#include "app/trend_window.h"
#include "chart/trend_store.h"

namespace {

// Resident memory of this process, in KiB.
long ResidentKiB() {
    // Uses Linux's process status file. From a line like "VmRSS:   51200 kB" it drops the six
    // characters of the label, trims, and takes the first word, 51200. Gives -1 when the file or
    // the line is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Median of a few runs of `draw`, in ms.
template <class F>
double MedianMs(F draw, int runs = 7) {
    // The run number is handed to the callback so that it can show a different range each time. At
    // least one run is needed, as the middle element is read without a check; the default 7 takes
    // index 3.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        draw(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long polls = argc > 1 ? std::atol(argv[1]) : 24L * 3600 * 20;

    // Read before the store exists, so the difference afterwards leaves out what Qt already holds.
    const long before = ResidentKiB();
    auto* store = new qh::TrendStore;
    const std::int64_t start = 1'800'000'000'000;
    QElapsedTimer filling;
    filling.start();
    for (long i = 0; i < polls; ++i) {
        // A slow swing with a lost poll now and then.
        const bool lost = i % 997 == 0;
        // The temperature moves between 19 and 25 with a period of about 125,664 polls, 1.75
        // hours; the humidity between 40 and 60 in about 1.3 hours. One poll in 997, starting with
        // the first, has neither value: 1734 of the default 1,728,000.
        const double t = 22.0 + 3.0 * std::sin(double(i) / 20000.0);
        const double h = 50.0 + 10.0 * std::cos(double(i) / 15000.0);
        store->Add(1, start + i * 50, lost ? std::nullopt : std::optional<double>(t),
                   lost ? std::nullopt : std::optional<double>(h));
    }
    // Covers the whole loop body, sine and cosine included.
    const double perPollNs = double(filling.nsecsElapsed()) / double(polls);
    const long after = ResidentKiB();
    std::printf("polls: %ld (%.1f h at 50 ms)\n", polls, double(polls) * 0.05 / 3600);
    std::printf("store: %.1f MiB resident (%.1f bytes a poll), %.0f ns to add a poll\n",
                double(after - before) / 1024, double(after - before) * 1024 / double(polls), perPollNs);

    qh::TrendWindow trend(*store, nullptr);
    trend.resize(1200, 700);
    trend.show();
    QCustomPlot* plot = trend.Plot();
    // The time axis is in seconds; the default run spans 86,400.
    const double span = double(polls) * 0.05;

    std::printf("drawn 1200x700 px, median of 7, reduction and replot:\n");
    std::printf("  following the whole session: %.1f ms\n", MedianMs([&](int) {
                    trend.Follow();
                    // The immediate refresh paints before replot returns, so painting falls inside
                    // the measured time. A queued one would return first and be missed.
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                }));
    std::printf("  zoomed out over all of it (not following): %.1f ms\n", MedianMs([&](int i) {
                    // Moving the lower end by a second each run makes every range a new one; the
                    // axis ignores a range equal to its present one and would not signal a change.
                    plot->xAxis->setRange(-1.0 - i, span + 1.0);
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                }));
    std::printf("  zoomed into ten minutes: %.1f ms\n", MedianMs([&](int i) {
                    // For a full day the first run shows 43,200 to 43,800 s, and each later run
                    // starts one second further on.
                    const double from = span / 2 + i;
                    plot->xAxis->setRange(from, from + 600);
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                }));
    std::printf("  zoomed into two hours (the most the view reduces afresh): %.1f ms\n", MedianMs([&](int i) {
                    // Starts a third into the session: 28,800 to 36,000 s in the first run of a
                    // full day.
                    const double from = span / 3 + i;
                    plot->xAxis->setRange(from, from + 7200);
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                }));
    std::printf("  a pan of 10 %% over the whole day: %.1f ms\n", MedianMs([&](int i) {
                    // The width stays at 90 % of the span while the start cycles through 0, 10 and
                    // 20 %: for a day 0 to 77,760 s, then 8,640 to 86,400, then 17,280 to 95,040,
                    // which runs past the data.
                    plot->xAxis->setRange(span * 0.1 * (i % 3), span * (0.9 + 0.1 * (i % 3)));
                    plot->replot(QCustomPlot::rpImmediateRefresh);
                }));
    // Taken while the store and the window are both still alive.
    std::printf("resident after drawing: %.1f MiB (the process, Qt included)\n", double(ResidentKiB()) / 1024);
    delete store;
    return 0;
}
