// bench_gateway_reload: 32 simulated sensors on one line at 19200 baud
// (replies at the wire's speed), every one polled once a second by
// `qh7421d-cli gateway` into a CSV file, run twice for the same time: once
// left alone, once reloaded with SIGHUP every 2 s between two device sets
// (1-32 and 2-33). Prints, side by side, the polls made against those due,
// those answered, rows doubled within a round, the rounds that started
// late, and the reloads taken.
//
//   bench_gateway_reload [SECONDS]      (default 20)
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/gateway/spawn.h"
#include "sim_process.h"
#include "tests/support/build_paths.h"

namespace {

using qh::bench::Spawn;

using namespace std::chrono_literals;

constexpr int kDevices = 32;

void WriteConfig(const QString& path, const std::string& device, const QString& csv, int first) {
    QFile file(path + ".new");
    file.open(QIODevice::WriteOnly);
    QString text = QStringLiteral("[line]\nport = \"%1\"\nbaud = 19200\ninterval_ms = 1000\n\n").arg(QString::fromStdString(device));
    for (int address = first; address < first + kDevices; ++address)
        text += QStringLiteral("[[device]]\naddress = %1\nname = \"sensor-%1\"\n\n").arg(address);
    text += QStringLiteral("[csv]\nfile = \"%1\"\n").arg(csv);
    file.write(text.toUtf8());
    file.close();
    ::rename((path + ".new").toLocal8Bit().constData(), path.toLocal8Bit().constData());  // never read half-written
}

struct Figures {
    int exitCode = -1;
    long polls = 0;
    long answered = 0;
    long doubled = 0;   // a device twice within one round
    long rounds = 0;
    long late = 0;      // rounds that started late
    long reloads = 0;   // "reloaded" lines
};

Figures Run(int seconds, bool reload) {
    Figures figures;
    std::string addresses;
    for (int address = 1; address <= kDevices + 1; ++address) addresses += (address > 1 ? "," : "") + std::to_string(address);
    qh::sim::test::SimProcess sim;
    std::string error;
    if (!sim.Start({"--address", addresses, "--baud", "19200", "--pace", "19200"}, error)) {
        std::fprintf(stderr, "bench_gateway_reload: %s\n", error.c_str());
        return figures;
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("polls.csv"));
    const QString config = dir.filePath(QStringLiteral("bench.toml"));
    WriteConfig(config, sim.DevicePath(), csv, 1);
    const std::string errPath = dir.filePath(QStringLiteral("gateway.err")).toStdString();
    const pid_t gateway =
        Spawn({qh::built::CliProgram(), "gateway", "--duration", std::to_string(seconds) + "s", config.toStdString()}, errPath);
    const auto start = std::chrono::steady_clock::now();
    int first = 1;
    int status = 0;
    auto next = start + 2s;
    while (::waitpid(gateway, &status, WNOHANG) == 0) {
        if (reload && std::chrono::steady_clock::now() >= next && std::chrono::steady_clock::now() < start + std::chrono::seconds(seconds - 1)) {
            first = first == 1 ? 2 : 1;
            WriteConfig(config, sim.DevicePath(), csv, first);
            ::kill(gateway, SIGHUP);
            next += 2s;
        }
        std::this_thread::sleep_for(20ms);
    }
    figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    // Rounds: rows whose times are within one interval's first half of the
    // round's first row.
    QFile file(csv);
    file.open(QIODevice::ReadOnly);
    file.readLine();  // the header
    QSet<int> round;
    qint64 roundStart = -1;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        if (fields.size() < 8) continue;
        const qint64 at = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs).toMSecsSinceEpoch();
        const int device = fields[1].toInt();
        if (roundStart < 0 || at - roundStart > 700) {
            round.clear();
            roundStart = at;
            ++figures.rounds;
        }
        if (round.contains(device)) ++figures.doubled;
        round.insert(device);
        ++figures.polls;
        if (fields[6] == "answered") ++figures.answered;
    }
    QFile err(QString::fromStdString(errPath));
    err.open(QIODevice::ReadOnly);
    const QByteArray log = err.readAll();
    figures.reloads = log.count("reloaded ");
    const int at = log.indexOf("rounds late: ");
    if (at >= 0) figures.late = log.mid(at + 13, 12).split(' ').front().toLong();
    return figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(6, std::atoi(argv[1])) : 20;
    const Figures alone = Run(seconds, false);
    const Figures reloaded = Run(seconds, true);
    const long due = static_cast<long>(seconds) * kDevices;
    std::printf("bench_gateway_reload: %d sensors at 19200 baud, each polled every 1000 ms for %d s into a CSV file\n",
                kDevices, seconds);
    std::printf("  %-26s %14s %14s\n", "", "no reload", "SIGHUP / 2 s");
    std::printf("  %-26s %14d %14d\n", "exit code", alone.exitCode, reloaded.exitCode);
    std::printf("  %-26s %14ld %14ld\n", "reloads taken", alone.reloads, reloaded.reloads);
    std::printf("  %-26s %7ld / %4ld %7ld / %4ld\n", "polls made / due", alone.polls, due, reloaded.polls, due);
    std::printf("  %-26s %14ld %14ld\n", "answered", alone.answered, reloaded.answered);
    std::printf("  %-26s %14ld %14ld\n", "rounds", alone.rounds, reloaded.rounds);
    std::printf("  %-26s %14ld %14ld\n", "rounds late", alone.late, reloaded.late);
    std::printf("  %-26s %14ld %14ld\n", "a device twice in a round", alone.doubled, reloaded.doubled);
    return alone.exitCode == 0 && reloaded.exitCode == 0 ? 0 : 1;
}
