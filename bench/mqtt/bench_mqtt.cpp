// bench_mqtt: qh7421d-cli poll at 50 ms against the simulated sensor (at the
// wire speed of 19200 baud), once plain, once on the commands' road with the
// same output (a list of one address, which the program's own plain poll
// leaves to the commands, as it leaves --mqtt) and once publishing to a
// Mosquitto broker on 127.0.0.1. Prints the time from the last byte of each
// reply to the broker delivering its reading to a subscriber, the CPU per
// poll of each run, the poll rate achieved, and beside them the CPU a bare
// libmosquitto client spends on each message (bench_mqtt_floor).
//
//   bench_mqtt [--quick]      (--quick: 10 s runs instead of 60 s)
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "broker_process.h"
#include "child_run.h"
#include "figures.h"
#include "sim_process.h"
#include "subscriber.h"
#include "tests/support/build_paths.h"

namespace {

using qh::bench::Percentile;

// System calls of a run counted by `strace -f -c` (when installed): calls and
// failed ones, start-up included.
struct SystemCalls {
    long calls = 0;
    long errors = 0;
};

std::vector<std::string> Traced(const std::vector<std::string>& argv, const QString& countFile)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return argv;
    std::vector<std::string> traced{strace.toStdString(), "-f", "-c", "-o", countFile.toStdString()};
    traced.insert(traced.end(), argv.begin(), argv.end());
    return traced;
}

SystemCalls ReadCounts(const QString& countFile)
{
    SystemCalls counts;
    std::ifstream file(countFile.toStdString());
    std::string line;
    while (std::getline(file, line)) {
        if (line.find(" total") == std::string::npos)
            continue;
        double percent = 0, seconds = 0;
        long usecs = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %ld %ld %ld", &percent, &seconds, &usecs, &counts.calls, &counts.errors) < 4)
            counts = {};
    }
    return counts;
}

struct GatewayRun {
    int exitCode = -1;
    double cpuMs = 0;  // user + system of the gateway process
    long polls = 0;    // lines it printed, one per poll when piped
};

GatewayRun RunGateway(const QStringList& args, const QString& countFile = {})
{
    std::vector<std::string> argv{qh::built::CliProgram()};
    for (const QString& arg : args)
        argv.push_back(arg.toStdString());
    const qh::bench::ChildFigures figures = qh::bench::RunChild(countFile.isEmpty() ? argv : Traced(argv, countFile));
    GatewayRun run{figures.exitCode, figures.cpuMs, 0};
    run.polls = std::count(figures.output.begin(), figures.output.end(), '\n');
    return run;
}

std::vector<std::int64_t> ReadStamps(const QString& path)
{
    std::vector<std::int64_t> stamps;
    std::ifstream file(path.toStdString());
    long long ns = 0;
    while (file >> ns)
        stamps.push_back(ns);
    return stamps;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int seconds = quick ? 10 : 60;
    constexpr int kIntervalMs = 50;

    QTemporaryDir dir;
    qh::mqtt_test::BrokerProcess broker;
    if (!dir.isValid() || !broker.Start()) {
        std::fprintf(stderr, "bench_mqtt: the broker did not start\n");
        return 1;
    }
    qh::mqtt_test::Subscriber subscriber;
    if (!subscriber.Start(broker.Port(), "bench/1/state", "bench-subscriber")) {
        std::fprintf(stderr, "bench_mqtt: the subscriber did not connect\n");
        return 1;
    }

    const QStringList pollArgs = {QStringLiteral("poll"), QStringLiteral("--baud"), QStringLiteral("19200"),
                                  QStringLiteral("--interval"), QString::number(kIntervalMs),
                                  QStringLiteral("--duration"), QStringLiteral("%1s").arg(seconds)};
    const QString mqttUrl = QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(broker.Port());

    struct Result {
        GatewayRun run;
        std::vector<std::int64_t> stamps;
    };
    const auto runOnce = [&](bool publish, const char* name, const QStringList& extra = {},
                             const QString& countFile = {}) {
        Result result;
        // The simulator's stamps say when the last byte of each reply was written.
        qh::sim::test::SimProcess sensor;
        const QString stamps = dir.filePath(QStringLiteral("stamps-%1").arg(QLatin1String(name)));
        std::string error;
        if (!sensor.Start({"--pace", "19200", "--stamps", stamps.toStdString()}, error)) {
            std::fprintf(stderr, "bench_mqtt: the simulator did not start: %s\n", error.c_str());
            return result;
        }
        QStringList args = pollArgs + QStringList{QStringLiteral("--port"), QString::fromStdString(sensor.DevicePath())};
        if (publish)
            args << QStringLiteral("--mqtt") << mqttUrl;
        args << extra;
        std::fprintf(stderr, "bench_mqtt: %s run, %d s ...\n", name, seconds);
        result.run = RunGateway(args, countFile);
        // Stopped before the stamps are read: every stamp is then on disk.
        sensor.Stop(SIGTERM);
        result.stamps = ReadStamps(stamps);
        return result;
    };

    const Result plain = runOnce(false, "plain");
    const Result commands = runOnce(false, "commands", {QStringLiteral("--address"), QStringLiteral("1-1")});
    const Result published = runOnce(true, "mqtt");
    // Counted apart: strace slows a run, so its CPU is not the figure above.
    const QString countCommands = dir.filePath(QStringLiteral("calls-commands"));
    const QString countMqtt = dir.filePath(QStringLiteral("calls-mqtt"));

    if (plain.run.exitCode != 0 || commands.run.exitCode != 0 || published.run.exitCode != 0) {
        std::fprintf(stderr, "bench_mqtt: a gateway run failed (exit %d, %d, %d)\n", plain.run.exitCode,
                     commands.run.exitCode, published.run.exitCode);
        return 1;
    }

    // Readings of answered polls in order, matched to the simulator's replies in order.
    std::vector<qh::mqtt_test::Received> answered;
    for (const auto& message : subscriber.On("bench/1/state")) {
        if (QJsonDocument::fromJson(message.payload).object().value("outcome").toString() ==
            QLatin1String("answered"))
            answered.push_back(message);
    }
    // Each reading is paired with the last reply stamped before it arrived,
    // each stamp used once; a reading with no such stamp younger than one
    // interval (its stamp was not written) is left out rather than paired
    // with an older reply.
    std::vector<double> delaysMs;
    std::size_t unpaired = 0;
    std::size_t next = 0;  // first stamp not used yet
    for (const auto& message : answered) {
        std::size_t last = next;
        while (last < published.stamps.size() && published.stamps[last] <= message.arrivedNs)
            ++last;
        const bool found = last > next && message.arrivedNs - published.stamps[last - 1] < kIntervalMs * 1000000LL;
        if (!found) {
            ++unpaired;
            continue;
        }
        delaysMs.push_back(double(message.arrivedNs - published.stamps[last - 1]) / 1e6);
        next = last;
    }

    // The floor: a bare libmosquitto client publishing as many readings of
    // the same size, as often, to the same broker.
    const auto& readings = subscriber.On("bench/1/state");
    const std::size_t payloadBytes = readings.empty() ? 200 : static_cast<std::size_t>(readings.front().payload.size());
    const qh::bench::ChildFigures floor = qh::bench::RunChild(
        {qh::built::MqttFloorProgram(), std::to_string(broker.Port()), std::to_string(published.run.polls),
         std::to_string(kIntervalMs), std::to_string(payloadBytes)});
    double floorMs = 0;
    int floorAcknowledged = 0;
    std::sscanf(floor.output.c_str(), "%lf %d", &floorMs, &floorAcknowledged);
    const QString countFloor = dir.filePath(QStringLiteral("calls-floor"));
    (void)qh::bench::RunChild(Traced({qh::built::MqttFloorProgram(), std::to_string(broker.Port()),
                                      std::to_string(published.run.polls), std::to_string(kIntervalMs),
                                      std::to_string(payloadBytes)},
                                     countFloor));
    // Last: the counted run's readings must not meet the pairing above.
    const Result tracedCommands =
        runOnce(false, "commands, counted", {QStringLiteral("--address"), QStringLiteral("1-1")}, countCommands);
    const Result tracedMqtt = runOnce(true, "mqtt, counted", {}, countMqtt);

    const double expected = double(seconds) * 1000.0 / kIntervalMs;
    const auto perPollMs = [](const GatewayRun& run) { return run.polls ? run.cpuMs / double(run.polls) : 0.0; };
    std::printf("bench_mqtt: poll every %d ms for %d s, simulator at 19200 baud, broker on 127.0.0.1\n",
                kIntervalMs, seconds);
    std::printf("  load average at the end           %.2f\n", qh::bench::LoadAverage());
    std::printf("  reply's last byte -> subscriber   p50 %.3f ms   p99 %.3f ms   max %.3f ms   (%zu readings, %zu unpaired)\n",
                Percentile(delaysMs, 50), Percentile(delaysMs, 99), Percentile(delaysMs, 100), delaysMs.size(),
                unpaired);
    std::printf("  readings received                 %zu of %ld polls (%zu answered, %zu replies sent)\n",
                readings.size(), published.run.polls, answered.size(),
                published.stamps.size());
    const auto more = [&](const Result& than) {
        return perPollMs(than.run) > 0 ? (perPollMs(published.run) / perPollMs(than.run) - 1) * 100 : 0.0;
    };
    std::printf("  CPU per poll, plain               %.4f ms\n", perPollMs(plain.run));
    std::printf("  CPU per poll, the commands' road  %.4f ms\n", perPollMs(commands.run));
    std::printf("  CPU per poll, with --mqtt         %.4f ms   (%+.1f %% over plain, %+.1f %% over the commands' road)\n",
                perPollMs(published.run), more(plain), more(commands));
    std::printf("  --mqtt's own share per poll       %.4f ms over the commands' road; a bare libmosquitto client's\n"
                "                                    CPU per QoS 1 message of %zu bytes: %.4f ms (%d acknowledged, exit %d)\n",
                perPollMs(published.run) - perPollMs(commands.run), payloadBytes, floorMs, floorAcknowledged,
                floor.exitCode);
    const SystemCalls commandsCalls = ReadCounts(countCommands);
    const SystemCalls mqttCalls = ReadCounts(countMqtt);
    const SystemCalls floorCalls = ReadCounts(countFloor);
    const auto per = [](long count, long polls) { return polls ? double(count) / double(polls) : 0.0; };
    std::printf("  system calls per poll (strace -c, start-up included)\n"
                "    the commands' road              %.2f   (%.2f failed)\n"
                "    with --mqtt                     %.2f   (%.2f failed)   --mqtt's own %.2f (%.2f failed)\n"
                "    a bare libmosquitto client      %.2f   (%.2f failed) per message\n",
                per(commandsCalls.calls, tracedCommands.run.polls), per(commandsCalls.errors, tracedCommands.run.polls),
                per(mqttCalls.calls, tracedMqtt.run.polls), per(mqttCalls.errors, tracedMqtt.run.polls),
                per(mqttCalls.calls, tracedMqtt.run.polls) - per(commandsCalls.calls, tracedCommands.run.polls),
                per(mqttCalls.errors, tracedMqtt.run.polls) - per(commandsCalls.errors, tracedCommands.run.polls),
                per(floorCalls.calls, long(published.run.polls)), per(floorCalls.errors, long(published.run.polls)));
    std::printf("  poll rate, plain                  %.2f /s   (%.1f %% of %.0f /s)\n", plain.run.polls / double(seconds),
                plain.run.polls / expected * 100, 1000.0 / kIntervalMs);
    std::printf("  poll rate, with --mqtt            %.2f /s   (%.1f %% of %.0f /s)\n",
                published.run.polls / double(seconds), published.run.polls / expected * 100, 1000.0 / kIntervalMs);
    return 0;
}
