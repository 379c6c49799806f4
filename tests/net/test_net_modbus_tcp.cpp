// qh7421d-cli through a Modbus TCP server (pymodbus'), as through a site's
// Modbus TCP gateway: read on both roads, a bus polled and logged, a scan of
// unit ids, the gateway, and a unit that does not answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "tests/cli/cli_run.h"
#include "tests/cli/two_roads.h"
#include "tests/net/modbus_tcp_server.h"

namespace qh::test {
namespace {

// The fixture starts a Modbus TCP server for the unit ids a test names, and the tests run the
// command line against that server's URL. Serve comes first in each test, before server_.Url() is
// handed to a command. Results are judged from outside, by the exit code, the printed text or
// JSON, and the CSV files that Rows splits into columns. Readings differ from unit to unit, so a
// reply credited to the wrong one shows.
class ThroughModbusTcp : public ::testing::Test {
protected:
    void Serve(const std::vector<int>& units) {
        if (!ModbusTcpServer::Available()) GTEST_SKIP() << "Debian's python3-pymodbus is not installed";
        QString error;
        ASSERT_TRUE(server_.Start(units, error)) << error.toStdString();
    }
    // Keeps just the lines that contain "Z,", so the empty piece that split leaves after the last
    // newline is not counted as a row. The tests below use column 1 for the address, 4 for the
    // temperature and 6 for the outcome.
    QList<QList<QByteArray>> Rows(const QString& csv) const {
        QList<QList<QByteArray>> rows;
        for (const QByteArray& line : ReadFile(csv).split('\n'))
            if (line.contains("Z,")) rows << line.split(',');
        return rows;
    }

    ModbusTcpServer server_;
    QTemporaryDir folder_;
};

TEST_F(ThroughModbusTcp, ReadGivesEachUnitsReadingOnBothRoads) {
    Serve({1, 7});
    const Alone alone;
    struct Case {
        QString unit;
        QString readings;
    };
    // In both rows unit n holds 2500 + 10n and 4000 + 10n, in hundredths: unit 7 gives 2570 and
    // 4070, read as 25.70 and 40.70.
    for (const Case& c : {Case{"1", "\"registers\":[2510,4010],\"temperature\":25.10,\"humidity\":40.10"},
                          Case{"7", "\"registers\":[2570,4070],\"temperature\":25.70,\"humidity\":40.70"}}) {
        const QStringList args{"read", "--port", server_.Url(), "--address", c.unit, "--baud", "9600", "--json"};
        // The same arguments run three ways, the last on the program alone, and each must print
        // the same readings and the URL as it was given.
        for (const CliRun& run : {RunCli(args), RunCli(args, CommandsRoad()), alone.Run(args)}) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.contains(c.readings)) << run.out.toStdString();
            EXPECT_TRUE(run.out.contains(QStringLiteral("\"port\":\"%1\"").arg(server_.Url()))) << run.out.toStdString();
        }
    }
}

TEST_F(ThroughModbusTcp, AUnitThatDoesNotAnswerTimesOut) {
    Serve({1});
    // Unit 3 is not served, so the 200 ms run out, and the message must repeat both the unit and
    // that limit.
    const CliRun run = RunCli({"read", "--port", server_.Url(), "--address", "3", "--timeout", "200"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("timeout: no reply from device 3 within 200 ms")) << run.err.toStdString();
}

// Registers the unit does not have: the server's exception, named.
TEST_F(ThroughModbusTcp, TheServersExceptionIsNamed) {
    Serve({1});
    const CliRun run = RunCli({"read", "--port", server_.Url(), "--start", "9", "--timeout", "1000"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("exception 02 (illegal data address)")) << run.err.toStdString();
}

TEST_F(ThroughModbusTcp, ABusIsPolledAndLoggedEveryPollAnswered) {
    Serve({1, 7});
    const QString csv = folder_.filePath(QStringLiteral("bus.csv"));
    const CliRun run = RunCli({"poll", "--port", server_.Url(), "--address", "1,7", "--count", "5", "--interval", "100",
                               "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QList<QByteArray>> rows = Rows(csv);
    // Five rounds of two units make ten rows in the order of the list: even rows are unit 1, odd
    // rows unit 7. value() gives an empty cell for a column that is not there, so a short row
    // fails the comparison instead of reading out of range.
    ASSERT_EQ(rows.size(), 10);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value(1), i % 2 == 0 ? "1" : "7") << i;
        EXPECT_EQ(rows[i].value(6), "answered") << i;
        EXPECT_EQ(rows[i].value(4), i % 2 == 0 ? "25.10" : "25.70") << i;
    }
}

TEST_F(ThroughModbusTcp, AScanAsksEachUnitOnce) {
    Serve({2, 5});
    const CliRun run = RunCli({"scan", "--port", server_.Url(), "--addresses", "1-6", "--json", "--timeout", "300"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Text that is not JSON gives an empty array, so the size check stops the test before an
    // element is read.
    const QJsonArray found = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(found.size(), 2) << run.out.toStdString();
    EXPECT_EQ(found[0].toObject()[QStringLiteral("address")].toInt(), 2);
    EXPECT_EQ(found[1].toObject()[QStringLiteral("address")].toInt(), 5);
    EXPECT_TRUE(found[0].toObject()[QStringLiteral("baud")].isNull());  // the gateway's rate, not ours
}

TEST_F(ThroughModbusTcp, TheGatewayPollsItsUnits) {
    Serve({1, 7});
    const QString dir = folder_.filePath(QStringLiteral("csv"));
    const QString config = folder_.filePath(QStringLiteral("line.toml"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = 200\n"
                              "[[device]]\naddress = 1\n[[device]]\naddress = 7\n[csv]\ndir = \"%2\"\n")
                   .arg(server_.Url(), dir)
                   .toUtf8());
    file.close();
    QProcess gateway;
    StartCli(gateway, {"gateway", config});
    ASSERT_TRUE(gateway.waitForStarted(10000));
    // Without a duration the gateway runs until terminate(). At 200 ms a round, 1500 ms has room
    // for about seven rounds of two rows; the four asked for below leave time for a slow start.
    QThread::msleep(1500);
    gateway.terminate();
    ASSERT_TRUE(gateway.waitForFinished(10000));
    EXPECT_EQ(gateway.exitCode(), 0) << gateway.readAllStandardError().toStdString();
    const QStringList days = QDir(dir).entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(days.size(), 1);
    const QList<QList<QByteArray>> rows = Rows(QDir(dir).filePath(days.front()));
    ASSERT_GE(rows.size(), 4);
    for (const QList<QByteArray>& row : rows) EXPECT_EQ(row.value(6), "answered");
}

TEST_F(ThroughModbusTcp, TheDoctorFindsTheUnitAndTheNetworksShare) {
    Serve({4});
    // No address is passed: the doctor has to find unit 4 by itself, and print the URL as a port
    // line in the configuration file's form.
    const CliRun run = RunCli({"doctor", "--port", server_.Url()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("ok       a sensor answers behind the gateway, unit id 4")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("the network and the gateway take")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("port = \"%1\"").arg(server_.Url()))) << run.out.toStdString();
}

}  // namespace
}  // namespace qh::test
