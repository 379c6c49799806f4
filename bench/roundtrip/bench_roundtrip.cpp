// bench_roundtrip: the road of a measurement against the simulated sensor in
// its own process on a pseudo-terminal. Prints figures; a program to run by
// hand, not a test. --quick makes a short smoke run; --hidden never shows the
// window, which leaves out the cost of repainting it.
//
//  1. reply handling: from the simulator's write of the last reply byte (its
//     CLOCK_MONOTONIC stamp) to the end of the window's OnComm handler;
//  2. round trip of "单次" to the read-outs updated, beside a libmodbus master
//     reading the same two registers from the same simulator, interleaved;
//  3. poll rate of cyclic polling at 50 ms;
//  4. CPU time per poll;
//  5. resident memory before and after many replies.

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "app/cycle_timer.h"
#include "figures.h"
#include "sensor_road.h"
#include "tests/support/process_figures.h"

namespace qh::bench {
namespace {

struct Sizes {
    int warmUp;
    int replies;      // reply handling and memory
    int pairs;        // round trips, each side
    int pollSeconds;  // cyclic polling
};

constexpr Sizes kFull{2'000, 100'000, 5'000, 30};
constexpr Sizes kQuick{200, 2'000, 200, 3};

double Micro(std::int64_t ns) { return double(ns) / 1e3; }

double Mean(const std::vector<double>& values) {
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

const char* Verdict(bool met) { return met ? "aim met" : "AIM MISSED"; }

void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// 1 and 5: back-to-back single queries; each handling is paired with the
// simulator's stamp of the same reply (replies and stamps are both in order).
bool ReplyHandling(SensorRoad& road, const Sizes& sizes) {
    for (int i = 0; i < sizes.warmUp; ++i) {
        if (road.QueryOnce() < 0) return false;
        road.Settle();
    }
    // Filled before the memory is read, so that its pages count as "before".
    std::vector<std::int64_t> handled(static_cast<std::size_t>(sizes.replies), 0);
    const std::int64_t firstReply = road.ReceiveEvents() + road.ModbusReads();
    const long rssBefore = qh::test::RssKiB();
    const double cpuBefore = CpuSeconds();
    const long switchesBefore = InvoluntarySwitches();
    for (std::int64_t& at : handled) {
        at = road.QueryOnce();
        if (at < 0) {
            std::printf("a reply did not come within 1 s\n");
            return false;
        }
        road.Settle();
    }
    const double cpu = CpuSeconds() - cpuBefore;
    const long switches = InvoluntarySwitches() - switchesBefore;
    const long rssAfter = qh::test::RssKiB();

    const std::vector<std::int64_t> stamps = road.Stamps(std::size_t(firstReply) + handled.size());
    if (stamps.size() < std::size_t(firstReply) + handled.size()) {
        std::printf("only %zu stamps for %lld replies\n", stamps.size(), (long long)(firstReply + sizes.replies));
        return false;
    }
    std::vector<double> latency;
    latency.reserve(handled.size());
    for (std::size_t i = 0; i < handled.size(); ++i) latency.push_back(Micro(handled[i] - stamps[firstReply + i]));
    const double p99 = Percentile(latency, 99);
    std::printf("\n[1] last reply byte written -> read-outs updated, %zu replies\n", latency.size());
    std::printf("    median %.1f us   p90 %.1f us   p99 %.1f us   p99.9 %.1f us   max %.1f us   min %.1f us\n",
                Percentile(latency, 50), Percentile(latency, 90), p99, Percentile(latency, 99.9),
                Percentile(latency, 100), Percentile(latency, 0));
    std::printf("    aim: p99 < 1000 us: %s\n", Verdict(p99 < 1000));
    std::printf("    CPU per query and reply, back to back: %.1f us; taken off the CPU against its will %ld times\n",
                cpu / sizes.replies * 1e6, switches);

    std::printf("\n[5] resident memory (VmRSS) around %d replies\n", sizes.replies);
    std::printf("    before %ld KiB   after %ld KiB   growth %ld KiB\n", rssBefore, rssAfter, rssAfter - rssBefore);
    // A page or two of allocator slack is not growth; per-reply leaks of even
    // a few bytes would show as hundreds of KiB here.
    std::printf("    aim: no growth: %s\n", Verdict(rssAfter - rssBefore <= 64));
    return true;
}

// 2: the window and libmodbus take turns, each side first every other time,
// so drifts of the machine fall on both alike.
bool RoundTrips(SensorRoad& road, const Sizes& sizes) {
    std::vector<double> window;
    std::vector<double> modbus;
    // Where the window's round trips went: click handler, until the simulator
    // wrote the reply, from there to the read-outs; paired with stamps later.
    struct Split {
        std::int64_t start, sent, handled, reply;
    };
    std::vector<Split> splits;
    const auto timeWindow = [&] {
        road.Settle();
        const std::int64_t reply = road.ReceiveEvents() + road.ModbusReads();
        std::int64_t sent = 0;
        const std::int64_t start = MonotonicNs();
        const std::int64_t done = road.QueryOnce(&sent);
        if (done < 0) return false;
        window.push_back(Micro(done - start));
        splits.push_back({start, sent, done, reply});
        return true;
    };
    const auto timeModbus = [&] {
        road.Settle();
        const std::int64_t start = MonotonicNs();
        if (!road.ModbusRead()) return false;
        modbus.push_back(Micro(MonotonicNs() - start));
        return true;
    };
    for (int i = 0; i < sizes.pairs; ++i) {
        const bool ok = (i % 2 == 0) ? timeWindow() && timeModbus() : timeModbus() && timeWindow();
        if (!ok) {
            std::printf("round trip %d failed\n", i);
            return false;
        }
    }
    const double ratio = Percentile(window, 50) / Percentile(modbus, 50);
    std::printf("\n[2] round trip, %d of each, interleaved\n", sizes.pairs);
    std::printf("    \"单次\" -> read-outs updated: median %.1f us   mean %.1f us   p99 %.1f us\n", Percentile(window, 50),
                Mean(window), Percentile(window, 99));
    std::printf("    libmodbus read of 2 regs:   median %.1f us   mean %.1f us   p99 %.1f us\n", Percentile(modbus, 50),
                Mean(modbus), Percentile(modbus, 99));
    std::printf("    ratio of medians %.3f   ratio of means %.3f\n", ratio, Mean(window) / Mean(modbus));
    const std::vector<std::int64_t> stamps = road.Stamps(std::size_t(road.ReceiveEvents() + road.ModbusReads()));
    std::vector<double> click, answer, handling;
    for (const Split& s : splits) {
        if (std::size_t(s.reply) >= stamps.size()) continue;
        click.push_back(Micro(s.sent - s.start));
        answer.push_back(Micro(stamps[std::size_t(s.reply)] - s.sent));
        handling.push_back(Micro(s.handled - stamps[std::size_t(s.reply)]));
    }
    std::printf("    window's round trip, medians: click handler %.1f us; reply written %.1f us after the handler\n"
                "    returned (negative: while it still ran, after its send); from there to the read-outs %.1f us\n",
                Percentile(click, 50), Percentile(answer, 50), Percentile(handling, 50));
    std::printf("    aim: ratio <= 1.25: %s\n", Verdict(ratio <= 1.25));
    return true;
}

// 3 and 4: "循环" at 50 ms, the event loop running as in the program.
bool CyclicPolling(SensorRoad& road, const Sizes& sizes) {
    frmMain& w = road.Window();
    std::vector<std::int64_t> ticks;
    ticks.reserve(std::size_t(sizes.pollSeconds) * 25);
    const QMetaObject::Connection tickStamp =
        QObject::connect(w.Timer2, &CycleTimer::Timer, [&ticks] { ticks.push_back(MonotonicNs()); });
    road.Settle();
    const std::int64_t repliesBefore = road.ReceiveEvents();
    w.txtTimerSet->setText(QStringLiteral("50"));

    const double cpuBefore = CpuSeconds();
    const std::int64_t start = MonotonicNs();
    w.cmdOneM_Click();
    RunEventLoopFor(sizes.pollSeconds * 1000);
    w.cmdStopOnce_Click();
    const std::int64_t end = MonotonicNs();
    const double cpu = CpuSeconds() - cpuBefore;
    RunEventLoopFor(200);  // the last reply
    QObject::disconnect(tickStamp);

    const long polls = w.lblCounter->text().toLong() - 1;
    const std::int64_t replies = road.ReceiveEvents() - repliesBefore;
    const double seconds = double(end - start) / 1e9;
    const double rate = double(polls) / seconds;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < ticks.size(); ++i) intervals.push_back(double(ticks[i] - ticks[i - 1]) / 1e6);
    const double spanRate =
        ticks.size() > 1 ? double(ticks.size() - 1) / (double(ticks.back() - ticks.front()) / 1e9) : 0;

    std::printf("\n[3] cyclic polling at 50 ms for %.2f s\n", seconds);
    std::printf("    polls %ld   replies %lld   achieved %.3f polls/s (first to last tick %.3f/s), nominal 20\n", polls,
                (long long)replies, rate, spanRate);
    std::printf("    tick interval: mean %.3f ms   min %.3f ms   max %.3f ms\n", Mean(intervals),
                Percentile(intervals, 0), Percentile(intervals, 100));
    std::printf("    aim: within 1%% of 20/s: %s\n", Verdict(rate >= 19.8 && rate <= 20.2));
    std::printf("\n[4] CPU time per poll (user+system, getrusage): %.1f us  (%.3f s over %ld polls, %.2f %% of one core)\n",
                cpu / double(polls) * 1e6, cpu, polls, cpu / seconds * 100);
    return true;
}

}  // namespace
}  // namespace qh::bench

int main(int argc, char* argv[]) {
    using namespace qh::bench;
    bool quick = false;
    bool shown = true;
    int pace = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--hidden") == 0) {
            shown = false;
        } else if (std::strcmp(argv[i], "--pace") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            pace = std::atoi(argv[++i]);  // replies at the wire speed of a real line
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--hidden] [--pace BAUD]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Sizes sizes = quick ? kQuick : kFull;

    SensorRoad road;
    QString error;
    if (!road.Start(shown, pace, error)) {
        std::fprintf(stderr, "bench_roundtrip: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("bench_roundtrip%s: qh7421d-sim --fixed on a pty at 19200 (%s), window %s\n",
                quick ? " --quick" : "", pace > 0 ? qPrintable(QStringLiteral("replies paced at %1 baud").arg(pace)) : "no pacing", shown ? "shown (offscreen platform: painted into memory)" : "never shown");
    std::printf("load average at the start: %.2f\n", LoadAverage());
    std::fflush(stdout);

    const bool ok = ReplyHandling(road, sizes) && RoundTrips(road, sizes) && CyclicPolling(road, sizes);
    std::fflush(stdout);

    const std::int64_t answered = road.ReceiveEvents() + road.ModbusReads();
    const std::size_t stamps = road.Stamps(std::size_t(answered)).size();
    std::printf("\nload average at the end: %.2f\n", LoadAverage());
    std::printf("simulator replies stamped %zu, answered replies seen %lld, other events %lld, message boxes %d\n",
                stamps, (long long)answered, (long long)road.OtherEvents(), road.MessageBoxesShown());
    return ok && std::int64_t(stamps) == answered ? 0 : 1;
}
