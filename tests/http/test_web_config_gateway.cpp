// The web configuration through the front door: [http] web_config checked
// by `gateway --check` as the listener reads it, the gateway on the
// simulator serving over TLS with a password (asked by curl), and poll's
// --http-web-config.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <crypt.h>

#include <chrono>

#include "http/http_server.h"
#include "tests/cli/cli_run.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

// ASSERT_TRUE here returns from this helper alone, so a caller goes on after a failed write. The
// file is closed when `file` goes out of scope, so the text is on disk before a program started
// next reads it, and Truncate lets a second call replace the first text.
void Write(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

// The null pointer and length 0 let libcrypt draw the salt's random bytes itself. Cost 4 is the
// lowest bcrypt takes, which keeps the tests quick. An empty string means that crypt failed.
std::string Bcrypt(const char* password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt)) return {};
    crypt_data data{};
    // The hash lies inside `data`, so it has to be copied into the returned string before this
    // function ends.
    const char* hash = crypt_rn(password, salt, &data, sizeof data);
    return hash ? hash : "";
}

// A port the system gave a listener here a moment ago.
int FreePort() {
    // Port 0 asks the system for an unused port, which Start returns. The probe lives no longer
    // than this call, so the gateway can bind the same number afterwards; 0 reports a failure,
    // which SetUp checks for.
    HttpServerSettings settings;
    settings.address = {"127.0.0.1", 0};
    RunState state{"COM9", {}};
    HttpServer probe(state, settings);
    const Result<int, Failure> port = probe.Start();
    return port ? *port : 0;
}

class WebConfigGateway : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        std::string error;
        // The simulator starts first because Config needs its device path. Address 1 is the one
        // Config lists under [[device]] and the one the metrics are searched for.
        ASSERT_TRUE(sim_.Start({"--address", "1", "--fixed"}, error)) << error;
        port_ = FreePort();
        ASSERT_GT(port_, 0);
    }
    // A test that started no gateway leaves at once. Otherwise the process gets 10 s to end by
    // itself before it is killed, and the last wait collects a killed one.
    void TearDown() override {
        if (gateway_.state() == QProcess::NotRunning) return;
        gateway_.terminate();
        if (!gateway_.waitForFinished(10000)) gateway_.kill();
        gateway_.waitForFinished(5000);
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }
    // Writes line1.toml anew and returns its path. The three arg calls fill %1, %2 and %3 in turn:
    // device path, port, web configuration path.
    QString Config(const QString& web) {
        const QString path = Path(QStringLiteral("line1.toml"));
        Write(path, QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = 300\n\n[[device]]\naddress = 1\n\n"
                                   "[http]\nlisten = \"127.0.0.1:%2\"\nweb_config = \"%3\"\n")
                        .arg(QString::fromStdString(sim_.DevicePath()))
                        .arg(port_)
                        .arg(web));
        return path;
    }

    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
    QProcess gateway_;
    int port_ = 0;
};

// Three outcomes are told apart by exit code: 0 for a usable file, 2 for wrong content, 4 for a
// file that cannot be read.
TEST_F(WebConfigGateway, CheckReadsTheFileAsTheListenerDoes) {
    const QString web = Path(QStringLiteral("web.yml"));
    Write(web, QStringLiteral("basic_auth_users:\n  alice: %1\n").arg(QString::fromStdString(Bcrypt("pw"))));
    const CliRun usable = RunCli({"gateway", "--check", Config(web)});
    EXPECT_EQ(usable.exitCode, 0) << usable.err.toStdString();
    EXPECT_TRUE(usable.out.contains(QLatin1String(": usable; "))) << usable.out.toStdString();

    // The plain password stands on the second line of this text, hence the ":2:" in the expected
    // message.
    Write(web, QStringLiteral("basic_auth_users:\n  alice: pw\n"));
    const CliRun bad = RunCli({"gateway", "--check", Config(web)});
    EXPECT_EQ(bad.exitCode, 2) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains(web + QStringLiteral(":2: the password of user 'alice' in basic_auth_users is not a bcrypt hash")))
        << bad.err.toStdString();

    const CliRun unreadable = RunCli({"gateway", "--check", Config(Path(QStringLiteral("none.yml")))});
    EXPECT_EQ(unreadable.exitCode, 4) << unreadable.err.toStdString();
    EXPECT_TRUE(unreadable.err.contains(QStringLiteral("cannot read the web configuration ") + Path(QStringLiteral("none.yml"))))
        << unreadable.err.toStdString();

    const CliRun alone = RunCli({"poll", "--port", "/dev/null", "--http-web-config", web});
    EXPECT_EQ(alone.exitCode, 2) << alone.err.toStdString();
    EXPECT_TRUE(alone.err.contains(QLatin1String("--http-web-config goes with --http"))) << alone.err.toStdString();
}

TEST_F(WebConfigGateway, TheGatewayServesOverTlsWithAPassword) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "openssl and curl are needed (Debian's openssl, curl)";
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                   "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   Path(QStringLiteral("server.key")), "-out", Path(QStringLiteral("server.crt"))});
    ASSERT_TRUE(openssl.waitForFinished(20000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QString web = Path(QStringLiteral("web.yml"));
    Write(web, QStringLiteral("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                              "basic_auth_users:\n  alice: %1\n")
                   .arg(QString::fromStdString(Bcrypt("pw"))));
    StartCli(gateway_, {"gateway", Config(web)});

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    QString metrics;
    // The gateway may not be listening yet, or may have no reading yet; either way the text is
    // missing and curl is asked again 200 ms later.
    while (std::chrono::steady_clock::now() < deadline) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-sS", "--max-time", "5", "--cacert", Path(QStringLiteral("server.crt")), "-u",
                                            "alice:pw", QStringLiteral("https://127.0.0.1:%1/metrics").arg(port_)});
        ASSERT_TRUE(curl.waitForFinished(10000));
        metrics = QString::fromUtf8(curl.readAllStandardOutput());
        if (metrics.contains(QLatin1String("qh7421d_temperature_celsius{address=\"1\""))) break;
        QThread::msleep(200);
    }
    EXPECT_TRUE(metrics.contains(QLatin1String("qh7421d_temperature_celsius{address=\"1\"")))
        << metrics.toStdString() << gateway_.readAllStandardError().toStdString();
    // The gateway is ended before its log is read, so that all it wrote to stderr is there.
    gateway_.terminate();
    ASSERT_TRUE(gateway_.waitForFinished(10000));
    const QString log = QString::fromUtf8(gateway_.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("HTTP: serving https://127.0.0.1:%1/ (/metrics, /api/v1/devices, the status "
                                            "page), with passwords")
                                 .arg(port_)))
        << log.toStdString();
}

}  // namespace
}  // namespace qh::test
