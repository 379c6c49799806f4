// bench_bus: one line with 32 simulated sensors, polled in rounds back to
// back (the engine's own schedule, with no interval between rounds), at
// 9600 and 19200 baud. Prints polls per second against the wire's limit:
// the request's and the reply's bytes plus the 3.5 characters of silence
// that end each frame, at that rate. Two simulators: replies paced as on the
// wire but requests arriving at once (a pseudo-terminal as it is), and
// `--wire`, where the request and the silences take their time too, as on
// a real line. Also prints the rate the shortest interval accepted at
// start-up allows, and how long the rounds took.
//
//   bench_bus [SECONDS]     (about as long on the wire, each run; default 20)
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/exchange_rules.h"
#include "engine/poll_schedule.h"
#include "line/serial_line.h"
#include "poll/poll_run.h"
#include "sim_process.h"
#include "transport/line_port_factory.h"

namespace {

constexpr int kSensors = 32;

struct Sent {
    std::int64_t timeMs;
    bool answered;
};

class Counter : public qh::PollSink {
public:
    qh::RunResult Record(const qh::PollRecord& record) override {
        polls.push_back({record.timeMs, record.outcome == qh::ReplyOutcome::Answered});
        return {};
    }
    std::vector<Sent> polls;
};

struct Figures {
    long polls = 0;
    long answered = 0;
    double seconds = 0;
    double roundMeanMs = 0;
    double roundMaxMs = 0;
};

std::vector<qh::PollDevice> Bus() {
    std::vector<qh::PollDevice> devices;
    for (int address = 1; address <= kSensors; ++address) devices.push_back({static_cast<std::uint8_t>(address), {}, {}});
    return devices;
}

std::optional<Figures> Run(std::int32_t baud, bool wire, std::int64_t rounds) {
    std::string addresses;
    for (int address = 1; address <= kSensors; ++address) addresses += (address > 1 ? "," : "") + std::to_string(address);
    std::vector<std::string> args{"--address", addresses, "--baud", std::to_string(baud), "--pace", std::to_string(baud),
                                  "--fixed"};
    if (wire) args.push_back("--wire");
    qh::sim::test::SimProcess sim;
    std::string error;
    if (!sim.Start(args, error)) {
        std::fprintf(stderr, "bench_bus: %s\n", error.c_str());
        return std::nullopt;
    }
    const qh::Endpoint device = qh::SerialDevice{sim.DevicePath()};
    const std::unique_ptr<qh::LinePort> port = qh::MakeLinePort(device);
    if (const auto opened = qh::OpenLine(*port, device, baud, 1000); !opened) {
        std::fprintf(stderr, "bench_bus: %s\n", opened.error().text.c_str());
        return std::nullopt;
    }
    Counter counter;
    qh::Transaction transaction(port.get(), qh::FramingKind::Rtu);
    // An interval of 1 ms: every round is late, so each starts as the last ends.
    const qh::PollPlan plan{1, rounds, std::nullopt};
    qh::PollLine line;
    line.baud = baud;
    qh::PollRun run(transaction, line, Bus(), plan, {&counter});
    QEventLoop loop;
    QObject::connect(&run, &qh::PollRun::ended, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    run.Start();
    if (run.Running()) loop.exec();
    const auto end = std::chrono::steady_clock::now();

    Figures figures;
    figures.seconds = std::chrono::duration<double>(end - start).count();
    figures.polls = static_cast<long>(counter.polls.size());
    for (const Sent& sent : counter.polls) figures.answered += sent.answered;
    long measured = 0;  // rounds with a next one to end them
    for (std::size_t first = kSensors; first < counter.polls.size(); first += kSensors, ++measured) {
        const double ms = static_cast<double>(counter.polls[first].timeMs - counter.polls[first - kSensors].timeMs);
        figures.roundMeanMs += ms;
        figures.roundMaxMs = std::max(figures.roundMaxMs, ms);
    }
    if (measured > 0) figures.roundMeanMs /= static_cast<double>(measured);
    return figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const std::vector<qh::Frame> frames = qh::FramesOf(Bus());
    const std::size_t requestBytes = frames.front().size();
    const std::size_t replyBytes = qh::ExpectationFor(frames.front()).length;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%d sensors on one line, rounds back to back, about %d s a run; an exchange on the wire: %zu + %zu bytes "
                "and two silences of 3.5 characters\n",
                kSensors, seconds, requestBytes, replyBytes);
    std::printf("%-6s %-16s %8s %9s %9s %8s %7s %10s %10s %12s\n", "baud", "simulator", "polls", "answered", "polls/s",
                "limit", "of it", "round ms", "round max", "start-up rule");
    int failures = 0;
    for (const std::int32_t baud : {9600, 19200}) {
        const double exchangeUs =
            static_cast<double>(qh::WireTime(requestBytes + replyBytes, baud).count()) + 2 * 3.5 * 10e6 / baud;
        const double limit = 1e6 / exchangeUs;
        const std::int64_t shortestMs = qh::ShortestIntervalMs(frames, baud);
        const double ruleRate = kSensors * 1000.0 / static_cast<double>(shortestMs);
        for (const bool wire : {false, true}) {
            const std::int64_t rounds = std::max<std::int64_t>(3, std::llround(seconds * 1000.0 / (kSensors * exchangeUs / 1000.0)));
            const std::optional<Figures> f = Run(baud, wire, rounds);
            if (!f) {
                ++failures;
                continue;
            }
            const double rate = static_cast<double>(f->polls) / f->seconds;
            std::printf("%-6d %-16s %8ld %9ld %9.1f %8.1f %6.0f%% %10.1f %10.0f %5lld ms %4.1f/s\n", baud,
                        wire ? "wire (--wire)" : "replies paced", f->polls, f->answered, rate, limit, 100.0 * rate / limit,
                        f->roundMeanMs, f->roundMaxMs, static_cast<long long>(shortestMs), ruleRate);
            std::fflush(stdout);
        }
        std::printf("%-6d the wire's round: %.1f ms; the shortest interval accepted today: %lld ms (%.0f%% of the limit)\n",
                    baud, kSensors * exchangeUs / 1000.0, static_cast<long long>(shortestMs), 100.0 * ruleRate / limit);
    }
    return failures == 0 ? 0 : 1;
}
