// bench_gateway: ten simulated sensors on one line at 19200 baud (replies at
// the wire's speed), each polled once a second for a minute by
// `qh7421d-cli gateway` with daily CSV files and MQTT to a local Mosquitto.
// Prints the polls made against those due, the readings the broker
// delivered, the gateway's CPU per poll, and its memory after start-up
// against after the minute.
//
//   bench_gateway [SECONDS]      (default 60)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "broker_process.h"
#include "bench/gateway/spawn.h"
#include "sim_process.h"
#include "subscriber.h"
#include "tests/support/process_figures.h"
#include "tests/support/build_paths.h"

namespace {

using qh::bench::Spawn;

using namespace std::chrono_literals;

constexpr int kSensors = 10;

long CsvRows(const QString& folder) {
    long rows = 0;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        rows += file.readAll().count('\n') - 1;  // less the header
    }
    return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    qh::mqtt_test::BrokerProcess broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "bench_gateway: mosquitto did not start\n");
        return 1;
    }
    qh::mqtt_test::Subscriber subscriber;
    if (!subscriber.Start(broker.Port(), "bench/+/state")) {
        std::fprintf(stderr, "bench_gateway: the subscriber did not connect\n");
        return 1;
    }
    std::string addresses;
    for (int address = 1; address <= kSensors; ++address) addresses += (address > 1 ? "," : "") + std::to_string(address);
    qh::sim::test::SimProcess sim;
    std::string error;
    if (!sim.Start({"--address", addresses, "--baud", "19200", "--pace", "19200"}, error)) {
        std::fprintf(stderr, "bench_gateway: %s\n", error.c_str());
        return 1;
    }

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("csv"));
    const QString config = dir.filePath(QStringLiteral("bench.toml"));
    {
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        QString text = QStringLiteral("[line]\nport = \"%1\"\nbaud = 19200\ninterval_ms = 1000\n\n")
                           .arg(QString::fromStdString(sim.DevicePath()));
        for (int address = 1; address <= kSensors; ++address)
            text += QStringLiteral("[[device]]\naddress = %1\nname = \"sensor-%1\"\n\n").arg(address);
        text += QStringLiteral("[csv]\ndir = \"%1\"\n\n[mqtt]\nurl = \"mqtt://127.0.0.1:%2/bench\"\nha_discovery = true\n")
                    .arg(csv)
                    .arg(broker.Port());
        file.write(text.toUtf8());
    }
    const std::string errPath = dir.filePath(QStringLiteral("gateway.err")).toStdString();
    const pid_t gateway = Spawn({qh::built::CliProgram(), "gateway", "--duration", std::to_string(seconds) + "s",
                                 config.toStdString()},
                                errPath);

    // Memory once the first round is logged (start-up done), then the last
    // figure read before the gateway ends.
    const auto start = std::chrono::steady_clock::now();
    while (CsvRows(csv) < kSensors && std::chrono::steady_clock::now() - start < 15s) std::this_thread::sleep_for(20ms);
    const long rssStart = qh::test::RssKiB(std::to_string(gateway));
    long rssEnd = rssStart;
    int status = 0;
    rusage usage{};
    while (::wait4(gateway, &status, WNOHANG, &usage) == 0) {
        if (const long rss = qh::test::RssKiB(std::to_string(gateway)); rss > 0) rssEnd = rss;
        std::this_thread::sleep_for(200ms);
    }
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    const long polls = CsvRows(csv);
    const long due = static_cast<long>(seconds) * kSensors;
    subscriber.WaitFor([polls](const auto& m) { return static_cast<long>(m.size()) >= polls; }, 10s);
    const long delivered = static_cast<long>(subscriber.Messages().size());

    long answered = 0;
    for (const QString& name : QDir(csv).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile file(QDir(csv).filePath(name));
        file.open(QIODevice::ReadOnly);
        answered += file.readAll().count(",answered,");
    }
    std::printf("bench_gateway: %d sensors at 19200 baud, each polled every 1000 ms for %d s, CSV (daily files) and MQTT\n",
                kSensors, seconds);
    std::printf("  exit code            %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::printf("  polls made / due     %ld / %ld (%.1f %%), answered %ld\n", polls, due, 100.0 * polls / due, answered);
    std::printf("  MQTT readings        %ld delivered to the subscriber\n", delivered);
    std::printf("  CPU                  %.0f ms in all, %.3f ms per poll\n", cpuMs, polls ? cpuMs / polls : 0.0);
    std::printf("  memory (VmRSS)       %ld KiB after start-up, %ld KiB after the run (%+ld KiB)\n", rssStart, rssEnd,
                rssEnd - rssStart);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
