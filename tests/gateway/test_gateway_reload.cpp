// The gateway's reload on SIGHUP, as a real process on the simulated bus:
// a good file taken between rounds (the CSV log has the new devices from the
// next round, no row doubled or missing, /metrics shows them), a bad one
// refused with its line and nothing changed, and a listener moved onto a
// port in use refused with the old one still answering.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/cli/cli_run.h"
#include "tests/http/raw_client.h"
#include "tests/sim/sim_process.h"
#include "tests/support/build_paths.h"
#include "tests/support/bus_log_rows.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

// A socket listening on a port of 127.0.0.1 the system chose: held, the port
// is in use; closed, it is (almost surely) free for the gateway.
class HeldPort {
public:
    HeldPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 1) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { Release(); }
    int Port() const { return port_; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class GatewayReload : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start({"--address", "1,2,3", "--fixed"}, error)) << error;
        HeldPort free;
        port_ = free.Port();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        if (gateway_.state() == QProcess::Running) {
            gateway_.kill();
            gateway_.waitForFinished(5000);
        }
    }
    QString Config() const { return folder_.filePath("line1.toml"); }
    QString Csv() const { return folder_.filePath("polls.csv"); }
    // The line, `devices`, the CSV file and the listener on `port`.
    void Write(const QString& devices, int port, const QString& extra = {}) const {
        QFile file(Config());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = 200\n\n%2\n[csv]\nfile = \"%3\"\n\n"
                                  "[http]\nlisten = \"127.0.0.1:%4\"\n%5")
                       .arg(QString::fromStdString(sim_.DevicePath()), devices, Csv())
                       .arg(port)
                       .arg(extra)
                       .toUtf8());
    }
    void Start() {
        StartCli(gateway_, {"gateway", Config()});
        ASSERT_TRUE(WaitFor([&] { return Rows().size() >= 4; }));
    }
    // Waits, with a deadline, for `done`.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    QList<BusRow> Rows() const { return BusRowsOf(ReadFile(Csv())); }
    std::string Metrics(int port) const { return Get(port, "/metrics"); }
    void HangUp() { ::kill(static_cast<pid_t>(gateway_.processId()), SIGHUP); }
    // The gateway's stderr so far.
    QString Err() {
        gateway_.waitForReadyRead(10);  // QProcess reads its pipes only when asked, without an event loop
        err_ += QString::fromUtf8(gateway_.readAllStandardError());
        return err_;
    }
    // SIGTERM, and its whole stderr.
    QString Stop() {
        ::kill(static_cast<pid_t>(gateway_.processId()), SIGTERM);
        EXPECT_TRUE(gateway_.waitForFinished(10000));
        EXPECT_EQ(gateway_.exitCode(), 0);
        return Err();
    }

    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
    QProcess gateway_;
    QString err_;
    int port_ = 0;
};

const QString kOneAndTwo = QStringLiteral("[[device]]\naddress = 1\n[[device]]\naddress = 2\n");
const QString kOneAndThree = QStringLiteral("[[device]]\naddress = 1\n[[device]]\naddress = 3\nname = \"three\"\n");

TEST_F(GatewayReload, AGoodFileIsTakenBetweenRoundsWithNoRowLostOrDoubled) {
    Write(kOneAndTwo, port_);
    Start();
    Write(kOneAndThree, port_);
    HangUp();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("reloaded "); })) << Err().toStdString();
    EXPECT_TRUE(Err().contains(QStringLiteral("reloaded %1: device 3 added; device 2 removed\n").arg(Config())))
        << Err().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Rows().size() >= 2 && Rows().back().device == 3 && Rows().size() % 2 == 0; }));
    const std::string metrics = Metrics(port_);
    EXPECT_NE(metrics.find("qh7421d_config_last_reload_successful 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("name=\"three\""), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("address=\"3\""), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("address=\"2\""), std::string::npos) << metrics;
    const QString err = Stop();

    // Whole rounds of (1, 2), then whole rounds of (1, 3), each round its
    // interval after the one before: none missing, none twice.
    const QList<BusRow> rows = Rows();
    EXPECT_TRUE(OnlyWholeRows(ReadFile(Csv())));
    ASSERT_EQ(rows.size() % 2, 0);
    int switched = -1;
    for (int round = 0; round < rows.size() / 2; ++round) {
        const BusRow& first = rows[2 * round];
        const BusRow& second = rows[2 * round + 1];
        EXPECT_EQ(first.device, 1) << round;
        if (second.device == 3 && switched < 0) switched = round;
        EXPECT_EQ(second.device, switched >= 0 ? 3 : 2) << round;
        EXPECT_EQ(first.outcome, "answered");
        if (round > 0) {
            const qint64 apart = rows[2 * (round - 1)].time.msecsTo(first.time);
            EXPECT_GE(apart, 150) << "round " << round << " doubled";
            EXPECT_LE(apart, 260) << "a round missing before " << round;
        }
    }
    EXPECT_GT(switched, 0);
    EXPECT_TRUE(err.contains(QStringLiteral("all 3 devices: polls %1,").arg(rows.size()))) << err.toStdString();
}

TEST_F(GatewayReload, ABadFileChangesNothingAndSaysItsLine) {
    Write(kOneAndTwo, port_);
    Start();
    QFile file(Config());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("speed = 3\n");  // line 16, in [http]
    file.close();
    HangUp();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("reload refused"); })) << Err().toStdString();
    EXPECT_TRUE(Err().contains(QStringLiteral("qh7421d-cli gateway: reload refused: %1:16: unknown key \"speed\" in "
                                              "[http]; allowed there: ")
                                   .arg(Config())))
        << Err().toStdString();
    const std::string metrics = Metrics(port_);
    EXPECT_NE(metrics.find("qh7421d_config_last_reload_successful 0"), std::string::npos) << metrics;
    const int before = static_cast<int>(Rows().size());
    ASSERT_TRUE(WaitFor([&] { return Rows().size() >= before + 4; }));
    const QString err = Stop();
    for (int i = 0; i < Rows().size(); ++i) EXPECT_EQ(Rows()[i].device, 1 + i % 2) << i;
    EXPECT_FALSE(err.contains("reloaded ")) << err.toStdString();
}

TEST_F(GatewayReload, AListenerMovedOntoAPortInUseIsRefusedAndTheOldOneAnswers) {
    Write(kOneAndTwo, port_);
    Start();
    HeldPort taken;
    ASSERT_GT(taken.Port(), 0);
    Write(kOneAndThree, taken.Port());
    HangUp();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("reload refused"); })) << Err().toStdString();
    EXPECT_TRUE(Err().contains(QStringLiteral("127.0.0.1:%1").arg(taken.Port()))) << Err().toStdString();
    const std::string metrics = Metrics(port_);
    EXPECT_NE(metrics.find("qh7421d_config_last_reload_successful 0"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("address=\"2\""), std::string::npos) << "the old devices: " << metrics;

    // Once the port is free, the same file is taken: the new listener
    // answers, the old one is gone.
    taken.Release();
    HangUp();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("reloaded "); })) << Err().toStdString();
    EXPECT_TRUE(Err().contains("HTTP listener (bound anew)")) << Err().toStdString();
    EXPECT_NE(Metrics(taken.Port()).find("qh7421d_config_last_reload_successful 1"), std::string::npos);
    EXPECT_EQ(Metrics(port_).find("qh7421d_"), std::string::npos);
    Stop();
}

}  // namespace
}  // namespace qh::test
