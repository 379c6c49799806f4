// qh7421d-cli against mbpoll on the same simulated sensor, in one run:
//   [0] start-up alone: qh7421d-cli --version beside a bare program linked
//       against the same Qt Core, with and without a QCoreApplication;
//   [1] one-shot read against mbpoll -1: wall time from start to exit,
//       interleaved runs, medians;
//   [2] poll --interval 50 against mbpoll -l 50 with replies paced at
//       19200 baud: achieved rate, lost polls, CPU time per poll;
//   [3] the same read and poll over Modbus TCP against mbpoll -m tcp, both
//       on pymodbus' server (Debian's python3-pymodbus), the poll's CPU time
//       in interleaved pairs;
//   [4] a read's round trip behind an adapter that echoes the request,
//       beside a clean line's plus the echo's own wire time.
// The simulator's stamps count the replies it really sent.
//   bench_cli_vs_mbpoll [--runs N] [--seconds S]   (defaults 30 and 30)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include "child_run.h"
#include "tests/support/sim_stamps.h"
#include "tests/support/build_paths.h"

namespace {

using qh::bench::ChildFigures;
using namespace std::chrono_literals;

constexpr int kBaud = 19200;
constexpr int kIntervalMs = 50;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

std::vector<std::string> CliRead(const std::string& port) {
    return {qh::built::CliProgram(), "read", "--port", port, "--baud", std::to_string(kBaud)};
}

std::vector<std::string> Mbpoll(const std::string& port, std::vector<std::string> mode) {
    std::vector<std::string> argv{"mbpoll", "-m", "rtu", "-a", "1", "-0", "-r", "0", "-c", "2", "-t", "4",
                                  "-b", std::to_string(kBaud), "-P", "none"};
    argv.insert(argv.end(), mode.begin(), mode.end());
    argv.push_back(port);
    return argv;
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

std::vector<std::string> MbpollTcp(unsigned port, std::vector<std::string> mode) {
    std::vector<std::string> argv{"mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-0", "-r", "0", "-c", "2",
                                  "-t", "4"};
    argv.insert(argv.end(), mode.begin(), mode.end());
    argv.push_back("127.0.0.1");
    return argv;
}

void PrintRow(const char* name, const std::vector<double>& ms) {
    std::printf("    %-28s median %5.1f ms   min %5.1f ms   max %5.1f ms\n", name, Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

// What every run pays before it touches the line: the floor is loading Qt Core.
void StartUp(int runs) {
    const std::vector<std::vector<std::string>> programs{
        {qh::built::CliProgram(), "--version"}, {qh::built::QtFloorProgram()}, {qh::built::QtFloorProgram(), "--app"}, {"/bin/true"}};
    const char* names[] = {"qh7421d-cli --version", "bare program on Qt Core", "same with QCoreApplication",
                           "/bin/true"};
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i < runs + 3; ++i) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const ChildFigures f = qh::bench::RunChild(programs[(p + i) % programs.size()]);
            if (i >= 3) times[(p + i) % programs.size()].push_back(f.wallMs);  // 3 rounds warm the caches
        }
    }
    std::printf("\n[0] start-up, start to exit, %d interleaved runs each\n", runs);
    for (std::size_t p = 0; p < programs.size(); ++p) PrintRow(names[p], times[p]);
}

bool OneShot(const std::string& port, int runs) {
    std::vector<double> cli, mbpoll;
    for (int i = 0; i < 3; ++i) {  // warm the caches of both programs
        qh::bench::RunChild(CliRead(port));
        qh::bench::RunChild(Mbpoll(port, {"-1"}));
    }
    for (int i = 0; i < runs; ++i) {
        const auto runCli = [&] {
            const ChildFigures f = qh::bench::RunChild(CliRead(port));
            if (f.exitCode != 0) std::printf("    qh7421d-cli read failed (exit %d)\n", f.exitCode);
            cli.push_back(f.wallMs);
            return f.exitCode == 0;
        };
        const auto runMbpoll = [&] {
            const ChildFigures f = qh::bench::RunChild(Mbpoll(port, {"-1"}));
            if (f.exitCode != 0) std::printf("    mbpoll -1 failed (exit %d)\n", f.exitCode);
            mbpoll.push_back(f.wallMs);
            return f.exitCode == 0;
        };
        // Each first every other time, so drifts of the machine fall on both.
        const bool ok = i % 2 == 0 ? runCli() && runMbpoll() : runMbpoll() && runCli();
        if (!ok) return false;
    }
    const double ratio = Median(cli) / Median(mbpoll);
    std::printf("\n[1] one-shot read, start to exit, %d interleaved runs each\n", runs);
    std::printf("    qh7421d-cli read   median %.1f ms   min %.1f ms   max %.1f ms\n", Median(cli),
                *std::min_element(cli.begin(), cli.end()), *std::max_element(cli.begin(), cli.end()));
    std::printf("    mbpoll -1          median %.1f ms   min %.1f ms   max %.1f ms\n", Median(mbpoll),
                *std::min_element(mbpoll.begin(), mbpoll.end()), *std::max_element(mbpoll.begin(), mbpoll.end()));
    std::printf("    ratio of medians %.2f   aim <= 0.50: %s\n", ratio, Verdict(ratio <= 0.5));
    return true;
}

struct PollFigures {
    long polls = 0;
    long answered = 0;
    double seconds = 0;
    double cpuMs = 0;
    long replies = 0;  // stamped by the simulator
};

long CountLines(const std::string& text, const std::string& needle) {
    long n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

PollFigures PollCli(const std::string& port, int seconds, const std::string& stamps) {
    const std::size_t before = qh::test::ReadStamps(stamps).size();
    const ChildFigures f = qh::bench::RunChild({qh::built::CliProgram(), "poll", "--port", port, "--baud", std::to_string(kBaud),
                                                "--interval", std::to_string(kIntervalMs), "--duration",
                                                std::to_string(seconds) + "s"});
    PollFigures figures;
    figures.polls = CountLines(f.output, "\n");
    figures.answered = CountLines(f.output, " answered ");
    figures.seconds = seconds;
    figures.cpuMs = f.cpuMs;
    figures.replies = static_cast<long>(qh::test::WaitForStamps(stamps, before + figures.answered).size() - before);
    if (f.exitCode != 0) std::printf("    qh7421d-cli poll ended with exit %d\n", f.exitCode);
    return figures;
}

PollFigures PollMbpoll(const std::string& port, int seconds, const std::string& stamps) {
    const std::size_t before = qh::test::ReadStamps(stamps).size();
    const ChildFigures f = qh::bench::RunChildFor(Mbpoll(port, {"-l", std::to_string(kIntervalMs)}),
                                                  std::chrono::seconds(seconds), SIGINT);
    PollFigures figures;
    // "N frames transmitted, M received, ..." from its closing statistics.
    std::smatch match;
    if (std::regex_search(f.output, match, std::regex(R"((\d+) frames transmitted, (\d+) received)"))) {
        figures.polls = std::stol(match[1]);
        figures.answered = std::stol(match[2]);
    }
    figures.seconds = seconds;
    figures.cpuMs = f.cpuMs;
    figures.replies = static_cast<long>(qh::test::WaitForStamps(stamps, before + figures.answered).size() - before);
    return figures;
}

void PrintPoll(const char* name, const PollFigures& f) {
    const double rate = f.polls / f.seconds;
    std::printf("    %-24s polls %5ld  answered %5ld  lost %3ld  rate %6.2f/s (%5.1f %% of 20/s)  CPU %6.1f us/poll  "
                "simulator replies %ld\n",
                name, f.polls, f.answered, f.polls - f.answered, rate, rate / 20.0 * 100, f.polls ? f.cpuMs * 1e3 / f.polls : 0,
                f.replies);
}

// The round trip a read reports (--json), median of `runs`.
std::optional<double> ReadRoundTrip(const std::string& port, int runs) {
    std::vector<double> trips;
    static const std::regex kTrip(R"("round_trip_ms":([0-9.]+))");
    for (int i = 0; i < runs; ++i) {
        const ChildFigures f = qh::bench::RunChild({qh::built::CliProgram(), "read", "--port", port, "--baud",
                                                    std::to_string(kBaud), "--json"});
        std::smatch match;
        if (f.exitCode != 0 || !std::regex_search(f.output, match, kTrip)) return std::nullopt;
        trips.push_back(std::stod(match[1]));
    }
    return Median(trips);
}

bool ModbusTcp(int runs, int seconds) {
    const unsigned port = 15000 + static_cast<unsigned>(::getpid() % 5000);
    qh::bench::Background server = qh::bench::StartBackground(
        {"/usr/bin/python3", QH_PYMODBUS_SERVER, std::to_string(port), "1"});
    std::this_thread::sleep_for(1500ms);  // it prints nothing when it listens
    const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> cliRead{qh::built::CliProgram(), "read", "--port", url, "--baud", std::to_string(kBaud)};
    std::vector<double> cli, mbpoll, cliCpu, mbpollCpu;
    for (int i = 0; i < runs + 3; ++i) {
        const ChildFigures a = qh::bench::RunChild(i % 2 ? cliRead : MbpollTcp(port, {"-1"}));
        const ChildFigures b = qh::bench::RunChild(i % 2 ? MbpollTcp(port, {"-1"}) : cliRead);
        const ChildFigures& c = i % 2 ? a : b;
        const ChildFigures& m = i % 2 ? b : a;
        if (c.exitCode != 0 || m.exitCode != 0) {
            std::printf("    a Modbus TCP read failed (qh7421d-cli exit %d, mbpoll exit %d)\n", c.exitCode, m.exitCode);
            qh::bench::Stop(server);
            return false;
        }
        if (i < 3) continue;  // warm
        cli.push_back(c.wallMs);
        mbpoll.push_back(m.wallMs);
    }
    std::printf("\n[3] Modbus TCP on pymodbus' server, %d interleaved runs each\n", runs);
    PrintRow("qh7421d-cli read (tcp)", cli);
    PrintRow("mbpoll -m tcp -1", mbpoll);
    const double ratio = Median(cli) / Median(mbpoll);
    std::printf("    ratio of medians %.2f   aim <= 0.50: %s\n", ratio, Verdict(ratio <= 0.5));

    // CPU per poll in interleaved pairs, each first every other time, so that
    // the load of a shared machine falls on both; each run's start-up (about
    // a millisecond for either) counts in its own figure.
    const int pairs = std::max(5, runs / 3);
    const int pollSeconds = std::max(5, seconds / 3);
    std::vector<double> perCli, perMbpoll, ratios;
    long cliPolls = 0, cliAnswered = 0, mbpollPolls = 0;
    const auto runCli = [&] {
        const ChildFigures f = qh::bench::RunChild({qh::built::CliProgram(), "poll", "--port", url, "--baud",
                                                    std::to_string(kBaud), "--interval", std::to_string(kIntervalMs),
                                                    "--duration", std::to_string(pollSeconds) + "s"});
        const long polls = CountLines(f.output, "\n");
        cliPolls += polls;
        cliAnswered += CountLines(f.output, " answered ");
        perCli.push_back(polls ? f.cpuMs * 1e3 / polls : 0);
    };
    const auto runMbpoll = [&] {
        const ChildFigures f = qh::bench::RunChildFor(MbpollTcp(port, {"-l", std::to_string(kIntervalMs)}),
                                                      std::chrono::seconds(pollSeconds), SIGINT);
        std::smatch match;
        long polls = 0;
        if (std::regex_search(f.output, match, std::regex(R"((\d+) frames transmitted)"))) polls = std::stol(match[1]);
        mbpollPolls += polls;
        perMbpoll.push_back(polls ? f.cpuMs * 1e3 / polls : 0);
    };
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) runCli(), runMbpoll();
        else runMbpoll(), runCli();
        ratios.push_back(perMbpoll.back() > 0 ? perCli.back() / perMbpoll.back() : 0);
    }
    std::printf("    CPU per poll, polling every %d ms, %d interleaved pairs of %d s\n", kIntervalMs, pairs, pollSeconds);
    std::printf("    qh7421d-cli poll (tcp)   polls %5ld  answered %5ld  CPU median %6.1f us/poll  min %6.1f  max %6.1f\n",
                cliPolls, cliAnswered, Median(perCli), *std::min_element(perCli.begin(), perCli.end()),
                *std::max_element(perCli.begin(), perCli.end()));
    std::printf("    mbpoll -m tcp -l 50      polls %5ld                  CPU median %6.1f us/poll  min %6.1f  max %6.1f\n",
                mbpollPolls, Median(perMbpoll), *std::min_element(perMbpoll.begin(), perMbpoll.end()),
                *std::max_element(perMbpoll.begin(), perMbpoll.end()));
    const double cpuRatio = Median(ratios);
    std::printf("    CPU per poll ratio, median of pairs %.2f (min %.2f, max %.2f); aim <= 1: %s\n", cpuRatio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                Verdict(mbpollPolls > 0 && cpuRatio <= 1));
    qh::bench::Stop(server);
    return cliPolls > 0 && cliAnswered == cliPolls;
}

bool Echo(const std::string& cleanPort, int runs) {
    qh::bench::Background echoing =
        qh::bench::StartBackground({qh::built::SimProgram(), "--fixed", "--pace", std::to_string(kBaud), "--echo"});
    const std::string port = qh::bench::ReadLine(echoing.stdoutFd, 5s);
    const std::optional<double> clean = ReadRoundTrip(cleanPort, runs);
    std::optional<double> echo;
    if (!port.empty()) echo = ReadRoundTrip(port, runs);
    qh::bench::Stop(echoing);
    if (!clean || !echo) {
        std::printf("\n[4] a read through an echoing adapter failed\n");
        return false;
    }
    const double echoWireMs = 8 * 10 * 1000.0 / kBaud;  // the request again, 10 bits a byte
    const double yardstick = *clean + echoWireMs;
    std::printf("\n[4] round trip of a read (its own figure), median of %d, replies paced at %d baud\n", runs, kBaud);
    std::printf("    clean line %.2f ms; echoing adapter %.2f ms; clean plus the echo's wire time %.2f ms\n", *clean,
                *echo, yardstick);
    std::printf("    echo over yardstick %.3f; aim <= 1.10: %s\n", *echo / yardstick, Verdict(*echo <= 1.1 * yardstick));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 30;
    int seconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qh::bench::RunChild({"mbpoll", "-V"}).exitCode < 0) {
        std::fprintf(stderr, "bench_cli_vs_mbpoll: mbpoll is missing; run bench/cli_vs_mbpoll/install-mbpoll.sh\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qh-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string stamps = (folder / "stamps.txt").string();
    qh::bench::Background sim = qh::bench::StartBackground(
        {qh::built::SimProgram(), "--fixed", "--pace", std::to_string(kBaud), "--stamps", stamps});
    const std::string port = qh::bench::ReadLine(sim.stdoutFd, 5s);
    if (port.empty()) {
        std::fprintf(stderr, "bench_cli_vs_mbpoll: the simulator gave no device\n");
        qh::bench::Stop(sim);
        return 1;
    }
    std::printf("bench_cli_vs_mbpoll: qh7421d-sim --fixed --pace %d on %s; load average at the start %.2f\n", kBaud,
                port.c_str(), LoadAverage());
    std::fflush(stdout);

    StartUp(runs);
    std::fflush(stdout);

    bool ok = OneShot(port, runs);
    std::fflush(stdout);

    std::printf("\n[2] polling every %d ms for %d s each, replies paced at %d baud\n", kIntervalMs, seconds, kBaud);
    const PollFigures cli = PollCli(port, seconds, stamps);
    const PollFigures mbpoll = PollMbpoll(port, seconds, stamps);
    PrintPoll("qh7421d-cli poll", cli);
    PrintPoll("mbpoll -l 50", mbpoll);
    const double expected = seconds * 1000.0 / kIntervalMs;
    const bool rateMet = cli.polls >= 0.99 * expected && cli.answered == cli.polls && cli.replies == cli.answered;
    const double cpuCli = cli.polls ? cli.cpuMs / cli.polls : 0;
    const double cpuMbpoll = mbpoll.polls ? mbpoll.cpuMs / mbpoll.polls : 0;
    std::printf("    rate ratio %.3f; aim >= 99 %% of 20/s with nothing lost: %s\n",
                mbpoll.polls ? double(cli.polls) / mbpoll.polls : 0.0, Verdict(rateMet));
    std::printf("    CPU per poll ratio %.2f; aim <= 1: %s\n", cpuMbpoll > 0 ? cpuCli / cpuMbpoll : 0.0,
                Verdict(cpuCli <= cpuMbpoll));
    std::fflush(stdout);
    ok = ModbusTcp(runs, seconds) && ok;
    std::fflush(stdout);
    ok = Echo(port, runs) && ok;
    std::printf("\nload average at the end %.2f\n", LoadAverage());

    qh::bench::Stop(sim);
    std::filesystem::remove_all(folder);
    ok = ok && cli.polls > 0 && mbpoll.polls > 0;
    return ok ? 0 : 1;
}
