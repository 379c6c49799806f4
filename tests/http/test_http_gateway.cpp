// The gateway on the simulated bus with [http]: its /metrics checked by
// promtool and scraped by a real Prometheus (Debian's, started here on
// 127.0.0.1 with a configuration of its own), the series read back through
// Prometheus' HTTP API; the JSON API beside it; --check and an address in use.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "raw_client.h"
#include "tests/cli/cli_run.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

// A port nobody listens on now (the system's choice, released at once).
int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

std::string Body(const std::string& response) {
    const std::size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Asks until `wanted` is in the answer or the time is up; the last answer.
std::string GetUntil(int port, const std::string& path, const std::string& wanted, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string response;
    while (std::chrono::steady_clock::now() < deadline) {
        // Prometheus keeps a connection open: without this each answer waits out its idle time.
        response = Get(port, path, "Connection: close\r\n");
        if (response.find(wanted) != std::string::npos) break;
        QThread::msleep(200);
    }
    return response;
}

class HttpGateway : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start({"--address", "1,5", "--fixed"}, error)) << error;
        port_ = FreePort();
    }
    void TearDown() override {
        for (QProcess* process : {&gateway_, &prometheus_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
            process->waitForFinished(5000);
        }
    }
    QString Config(int port) {
        const QString path = folder_.filePath(QStringLiteral("line1-%1.toml").arg(port));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = 300\n\n"
                                  "[[device]]\naddress = 1\nname = \"Cold \\\"room\\\"\"\n\n[[device]]\naddress = 5\n"
                                  "temperature_offset = 1.5\n\n[http]\nlisten = \"127.0.0.1:%2\"\n")
                       .arg(QString::fromStdString(sim_.DevicePath()))
                       .arg(port)
                       .toUtf8());
        return path;
    }

    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
    QProcess gateway_;
    QProcess prometheus_;
    int port_ = 0;
};

TEST_F(HttpGateway, PrometheusScrapesTheReadingsAndTheApiShowsThem) {
    const QString config = Config(port_);
    const CliRun check = RunCli({"gateway", "--check", config});
    ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("; HTTP on 127.0.0.1:%1 (this machine only)").arg(port_)))
        << check.out.toStdString();

    StartCli(gateway_, {"gateway", config});
    const std::string metrics = GetUntil(port_, "/metrics", "qh7421d_temperature_celsius{address=\"5\"", 20s);
    ASSERT_NE(metrics.find("qh7421d_temperature_celsius{address=\"1\",name=\"Cold \\\"room\\\"\"} 25.3\n"), std::string::npos)
        << metrics << gateway_.readAllStandardError().toStdString();
    EXPECT_NE(metrics.find("qh7421d_temperature_celsius{address=\"5\",name=\"\"} 26.8\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("qh7421d_up{address=\"1\""), std::string::npos);
    EXPECT_NE(metrics.find("qh7421d_build_info{version=\""), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nqh7421d_config_last_reload_successful 1\n"), std::string::npos) << metrics;
    EXPECT_EQ(Body(GetUntil(port_, "/-/ready", "\r\n\r\nOK\n", 10s)), "OK\n") << "ready once a round is done";
    const std::string line = "\nqh7421d_line_up{port=\"" + sim_.DevicePath() + "\"} 1\n";
    EXPECT_NE(GetUntil(port_, "/metrics", line, 10s).find(line), std::string::npos);

    const std::string devices = Body(Get(port_, "/api/v1/devices"));
    EXPECT_EQ(devices.rfind("{\"line\":{\"port\":\"" + sim_.DevicePath() + "\",\"rounds\":", 0), 0u) << devices;
    EXPECT_NE(devices.find("\"address\":1,\"name\":\"Cold \\\"room\\\"\""), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"outcome\":\"answered\",\"available\":true,\"temperature\":25.3"), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"mqtt_queue\":null"), std::string::npos) << "no MQTT in this run";

    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (!promtool.isEmpty()) {
        QProcess lint;
        lint.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(lint.waitForStarted());
        const std::string text = Body(metrics);
        lint.write(text.data(), static_cast<qint64>(text.size()));
        lint.closeWriteChannel();
        ASSERT_TRUE(lint.waitForFinished(20000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardOutput().toStdString() << lint.readAllStandardError().toStdString();
    }

    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    if (prometheus.isEmpty()) GTEST_SKIP() << "prometheus is not installed (Debian's prometheus)";
    const int webPort = FreePort();
    const QString promConfig = folder_.filePath(QStringLiteral("prometheus.yml"));
    QFile yml(promConfig);
    ASSERT_TRUE(yml.open(QIODevice::WriteOnly));
    yml.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
                             "  - job_name: qh7421d\n    static_configs:\n      - targets: ['127.0.0.1:%1']\n")
                  .arg(port_)
                  .toUtf8());
    yml.close();
    prometheus_.setProcessChannelMode(QProcess::MergedChannels);
    prometheus_.start(prometheus, {QStringLiteral("--config.file=") + promConfig,
                                   QStringLiteral("--storage.tsdb.path=") + folder_.filePath(QStringLiteral("tsdb")),
                                   QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
    ASSERT_TRUE(prometheus_.waitForStarted());
    const std::string query = GetUntil(webPort, "/api/v1/query?query=qh7421d_temperature_celsius%7Baddress%3D%225%22%7D",
                                       "\"value\":[", 60s);
    EXPECT_NE(query.find("\"__name__\":\"qh7421d_temperature_celsius\""), std::string::npos)
        << query << prometheus_.readAll().toStdString();
    EXPECT_NE(query.find("\"job\":\"qh7421d\""), std::string::npos) << query;
    EXPECT_NE(query.find(",\"26.8\"]"), std::string::npos) << query;
    const std::string up = GetUntil(webPort, "/api/v1/query?query=up", "\"value\":[", 10s);
    EXPECT_NE(up.find(",\"1\"]"), std::string::npos) << "Prometheus' own up: the scrape worked: " << up;
    const std::string counted = GetUntil(webPort, "/api/v1/query?query=qh7421d_polls_total%7Boutcome%3D%22answered%22%7D",
                                         "\"value\":[", 10s);
    EXPECT_NE(counted.find("\"address\":\"1\""), std::string::npos) << counted;
}

// Open descriptors of a process.
QStringList DescriptorNames(qint64 pid) { return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files); }
int Descriptors(qint64 pid) { return static_cast<int>(DescriptorNames(pid).size()); }

// What each descriptor is ("3 -> socket:[123]"), for a failure's message.
std::string DescriptorTargets(qint64 pid) {
    std::string text;
    for (const QString& name : DescriptorNames(pid))
    {
        std::error_code error;
        const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + name.toStdString(), error);
        text += name.toStdString() + " -> " + (error ? "?" : target.string()) + "\n";
    }
    return text;
}

TEST_F(HttpGateway, AFloodOfConnectionsCostsBoundedDescriptorsAndPollingGoesOn) {
    const auto rounds = [](const std::string& response) {
        const std::size_t at = response.find("\"rounds\":");
        return at == std::string::npos ? -1 : std::stoi(response.substr(at + 9));
    };
    StartCli(gateway_, {"gateway", Config(port_)});
    const std::string first = GetUntil(port_, "/api/v1/devices", "200 OK", 20s);
    ASSERT_NE(first.find("200 OK"), std::string::npos) << gateway_.readAllStandardError().toStdString();
    const int before = Descriptors(gateway_.processId());
    const std::string beforeTargets = DescriptorTargets(gateway_.processId());
    // Connections that never send a byte, opened without waiting for each.
    std::vector<int> flood;
    for (int i = 0; i < 300; ++i) {
        const int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        flood.push_back(sock);
    }
    // Watched for 4 s: on a loaded machine the accept loop takes its time.
    int most = 0;
    for (int i = 0; i < 80; ++i) {
        most = std::max(most, Descriptors(gateway_.processId()));
        QThread::msleep(50);
    }
    // 32 workers and 16 waiting; the rest wait in the kernel (whose backlog
    // of 5, compiled into cpp-httplib, lets few through at a time), not in the gateway.
    EXPECT_LE(most - before, 32 + 16 + 2) << before << " descriptors before, at most " << most << " during the flood";
    EXPECT_GE(most - before, 5) << "the flood reached the listener";
    for (const int sock : flood) close(sock);
    const std::string after = GetUntil(port_, "/api/v1/devices", "200 OK", 10s);
    ASSERT_NE(after.find("200 OK"), std::string::npos) << "served again once the flood is gone";
    // 4 s of flood at 300 ms a round.
    EXPECT_GE(rounds(after) - rounds(first), 10) << "polling went on through the flood:\n" << first << "\n" << after;
    // Each worker closes its connection when it reads the end; a slow
    // (sanitized, loaded) build gets there later, never not at all.
    int left = Descriptors(gateway_.processId());
    for (int i = 0; i < 100 && left > before + 2; ++i) {
        QThread::msleep(100);
        left = Descriptors(gateway_.processId());
    }
    EXPECT_LE(left, before + 2) << "every flood connection closed; before:\n"
                                << beforeTargets << "now:\n" << DescriptorTargets(gateway_.processId());
}

TEST_F(HttpGateway, AnAddressInUseEndsTheStartWithTheSystemsReason) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(sock, 1), 0);
    const CliRun run = RunCli({"gateway", "--duration", "5s", Config(port_)});
    close(sock);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("qh7421d-cli gateway: cannot listen on 127.0.0.1:%1: Address already in use").arg(port_)))
        << run.err.toStdString();
}

}  // namespace
}  // namespace qh::test
