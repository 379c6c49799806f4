// bench_scan: the scan against qh7421d-sim pacing its replies as a real line
// would. Prints figures: the time to find one sensor at an unknown rate and
// address, the cost of an address that does not answer, and a full sweep.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "line/address_list.h"
#include "line/connection.h"
#include "line/serial_line.h"
#include "options/scan_options.h"
#include "scan/scan_plan.h"
#include "scan/scanner.h"
#include "scan_run.h"
#include "transport/line_port_factory.h"

namespace {

using qh::FoundSensor;
using qh::ScanPlan;
using qh::ScanProgress;
using qh::test::CliRun;
using qh::test::RunCli;
using qh::test::SimulatedBus;

constexpr int kRuns = 5;
constexpr std::uint8_t kHiddenAddress = 173;

ScanPlan DefaultPlan() {
    ScanPlan plan;
    const qh::OptionTable options = qh::ScanOptions();
    plan.bauds = *qh::ParseBaudList(QString::fromStdString(qh::OptionNamed(options, "bauds").fallbackText));
    plan.addresses = *qh::ParseAddressList(QString::fromStdString(qh::OptionNamed(options, "addresses").fallbackText),
                                           QStringLiteral("--addresses"), qh::kHighestDeviceAddress);
    return plan;
}

SimulatedBus Sensors(qint32 baud, const QString& addresses) {
    return SimulatedBus({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--pace"), QString::number(baud),
                         QStringLiteral("--address"), addresses});
}

struct Timed {
    double foundMs = -1;  // when the first sensor was named
    double totalMs = 0;   // the whole scan
    std::vector<FoundSensor> found;
    std::vector<double> probeStartsMs;
};

// The scan in this process, on a port opened beforehand: the scan's own time.
Timed TimeScan(const QString& path, const ScanPlan& plan) {
    Timed timed;
    const qh::Endpoint device = qh::SerialDevice{path.toStdString()};
    const std::unique_ptr<qh::LinePort> line_port = qh::MakeLinePort(device);
    qh::LinePort& port = *line_port;
    if (const auto opened = qh::OpenLine(port, device, plan.bauds.front(), std::nullopt); !opened) {
        std::fprintf(stderr, "bench_scan: %s\n", opened.error().text.c_str());
        return timed;
    }
    QElapsedTimer clock;
    clock.start();
    const auto result = qh::ScanLine(port, plan, [&](const ScanProgress& progress) {
        const double now = clock.nsecsElapsed() / 1e6;
        if (progress.found > 0 && timed.foundMs < 0) timed.foundMs = now;
        timed.probeStartsMs.push_back(now);
    });
    timed.totalMs = clock.nsecsElapsed() / 1e6;
    timed.found = result.found;
    return timed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool FoundOnly(const Timed& timed, std::uint8_t address, qint32 baud) {
    return timed.found.size() == 1 && timed.found.front() == FoundSensor{address, baud};
}

void OneSensorAtAnUnknownRate() {
    std::printf("One sensor at address %d, replies paced at its rate; default rates and addresses, %d runs each:\n",
                kHiddenAddress, kRuns);
    std::printf("  %6s  %12s  %12s  %14s\n", "baud", "found (ms)", "scan (ms)", "program (ms)");
    double worstFound = 0, worstScan = 0, worstProgram = 0;
    for (const qint32 baud : DefaultPlan().bauds) {
        SimulatedBus bus = Sensors(baud, QString::number(kHiddenAddress));
        std::vector<double> found, scan, program;
        for (int run = 0; run < kRuns; ++run) {
            const Timed timed = TimeScan(bus.Device(), DefaultPlan());
            if (!FoundOnly(timed, kHiddenAddress, baud)) std::printf("  MISSED at %d baud in run %d\n", baud, run);
            found.push_back(timed.foundMs);
            scan.push_back(timed.totalMs);
            QElapsedTimer clock;
            clock.start();
            const CliRun cli = RunCli({QStringLiteral("scan"), QStringLiteral("--port"), bus.Device(), QStringLiteral("--json")});
            program.push_back(clock.nsecsElapsed() / 1e6);
            if (cli.exitCode != 0) std::printf("  the program ended with %d at %d baud\n", cli.exitCode, baud);
        }
        std::printf("  %6d  %12.1f  %12.1f  %14.1f   (medians; max found %.1f)\n", baud, Median(found), Median(scan),
                    Median(program), *std::max_element(found.begin(), found.end()));
        worstFound = std::max(worstFound, Median(found));
        worstScan = std::max(worstScan, Median(scan));
        worstProgram = std::max(worstProgram, Median(program));
    }
    std::printf("  worst over the rates: found %.1f ms, scan over %.1f ms, program start to exit %.1f ms (aim <= 300)\n\n",
                worstFound, worstScan, worstProgram);
}

void SilentAddressCost() {
    constexpr int kFirst = 100, kLast = 199;
    SimulatedBus bus = Sensors(9600, QStringLiteral("1"));
    ScanPlan plan;
    plan.bauds = {9600};
    for (int a = kFirst; a <= kLast; ++a) plan.addresses.push_back(static_cast<std::uint8_t>(a));
    plan.full = true;  // sweep although the read-address probe finds the sensor at 1
    std::vector<double> perAddress;
    for (int run = 0; run < kRuns; ++run) {
        const Timed timed = TimeScan(bus.Device(), plan);
        // From the first probe of the sweep to the end, over the addresses swept.
        const auto& starts = timed.probeStartsMs;
        if (starts.size() < 3) continue;
        perAddress.push_back((timed.totalMs - starts[1]) / (kLast - kFirst + 1));
    }
    std::printf("An address that does not answer at 9600 baud, default wait %d ms:\n", qh::ProbeTimeoutMs(9600));
    std::printf("  %.2f ms per address (median of %d sweeps of %d addresses; aim < 29)\n\n", Median(perAddress), kRuns,
                kLast - kFirst + 1);
}

void FullSweep() {
    SimulatedBus bus = Sensors(19200, QStringLiteral("17,90,201"));
    ScanPlan plan = DefaultPlan();
    plan.bauds = {19200};
    const Timed timed = TimeScan(bus.Device(), plan);
    std::printf("A sweep of 1-247 at 19200 baud (three sensors, so the replies collide), default wait %d ms:\n",
                qh::ProbeTimeoutMs(19200));
    std::printf("  %.0f ms, %zu sensors found\n", timed.totalMs, timed.found.size());
    double everyRate = 0;
    for (const qint32 baud : DefaultPlan().bauds) everyRate += 247.0 * qh::ProbeTimeoutMs(baud);
    std::printf("  (every address at all four rates with these waits would take at least %.1f s)\n", everyRate / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("bench_scan: qh7421d-cli scan against qh7421d-sim on a pseudo-terminal\n\n");
    OneSensorAtAnUnknownRate();
    SilentAddressCost();
    FullSweep();
    return 0;
}
