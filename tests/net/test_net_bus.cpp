// Several devices on one line behind ser2net: poll --address LIST and a
// gateway whose [line] port is a tcp:// or rfc2217:// line, as --port takes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/cli/cli_run.h"
#include "tests/net/ser2net_process.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

class BusThroughSer2net : public ::testing::Test {
protected:
    void Serve(Ser2net::Accepter accepter) {
        std::string simError;
        ASSERT_TRUE(sim_.Start({"--address", "1,5", "--fixed"}, simError)) << simError;
        QString error;
        ASSERT_TRUE(server_.Start(QString::fromStdString(sim_.DevicePath()), accepter, error)) << error.toStdString();
    }
    // Outcomes (column 7) of the log's rows, by device (column 2).
    static QList<QByteArray> Devices(const QByteArray& log) {
        QList<QByteArray> devices;
        for (const QByteArray& line : log.split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            if (line.contains("Z,") && fields.value(6) == "answered") devices << fields.value(1);
        }
        return devices;
    }
    QString WriteConfig(const QString& port) const {
        const QString path = folder_.filePath(QStringLiteral("line.toml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = 300\n\n"
                                  "[[device]]\naddress = 1\n\n[[device]]\naddress = 5\n\n[csv]\ndir = \"%2\"\n")
                       .arg(port, folder_.filePath(QStringLiteral("csv")))
                       .toUtf8());
        return path;
    }

    void GatewayPollsBoth(Ser2net::Accepter accepter) {
        Serve(accepter);
        const CliRun run = RunCli({"gateway", "--duration", "2s", WriteConfig(server_.Url())});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << server_.Log().toStdString();
        const QDir csvDir(folder_.filePath(QStringLiteral("csv")));
        const QStringList files = csvDir.entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const QList<QByteArray> devices = Devices(ReadFile(csvDir.filePath(files.front())));
        EXPECT_GE(devices.count("1"), 3) << run.err.toStdString();
        EXPECT_GE(devices.count("5"), 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("reconnects: 0")) << run.err.toStdString();
    }

    sim::test::SimProcess sim_;
    Ser2net server_;
    QTemporaryDir folder_;
};

TEST_F(BusThroughSer2net, PollAsksEveryAddressInTurnAndCountsReconnects) {
    Serve(Ser2net::Accepter::Tcp);
    const QString csv = folder_.filePath(QStringLiteral("log.csv"));
    const CliRun run =
        RunCli({"poll", "--port", server_.Url(), "--address", "1,5", "--interval", "200", "--count", "5", "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << server_.Log().toStdString();
    const QList<QByteArray> devices = Devices(ReadFile(csv));
    EXPECT_GE(devices.count("1"), 4) << run.err.toStdString();
    EXPECT_GE(devices.count("5"), 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("all 2 devices: polls 10")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("reconnects: 0")) << run.err.toStdString();
}

TEST_F(BusThroughSer2net, GatewayTakesATcpLineAsItsPort) { GatewayPollsBoth(Ser2net::Accepter::Tcp); }

TEST_F(BusThroughSer2net, GatewayTakesAnRfc2217LineAsItsPort) { GatewayPollsBoth(Ser2net::Accepter::Rfc2217); }

TEST_F(BusThroughSer2net, AGatewaysMalformedLineIsRefusedLikePorts) {
    const CliRun run = RunCli({"gateway", "--check", WriteConfig(QStringLiteral("tcp://127.0.0.1"))});
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("port in [line]")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tcp://HOST:PORT")) << run.err.toStdString();
}

}  // namespace
}  // namespace qh::test
