// qh7421d-cli poll --address LIST against a simulated bus: every device in
// each round, in order; one falls silent for a while and only its polls are
// lost; the summary per device; an interval the line cannot hold; daily
// files on a full disk.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "tests/support/bus_log_rows.h"
#include "tests/cli/cli_run.h"
#include "tests/sim/sim_process.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

using Row = BusRow;

class Bus : public ::testing::Test {
protected:
    void StartSim(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(sim_.Start(args, error)) << error;
    }
    QString Port() const { return QString::fromStdString(sim_.DevicePath()); }

    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
};

TEST_F(Bus, EveryDeviceInEachRoundAndOnlyTheSilentOneIsLost) {
    // Device 5 says nothing from 2 s to 4 s after the simulator's start.
    StartSim({"--address", "1,5,9", "--fixed", "--silent", "5@2000-4000"});
    const QString csv = folder_.filePath("bus.csv");
    const CliRun run = RunCli({"poll", "--port", Port(), "--address", "1,5,9", "--interval", "400", "--count", "16",
                               "--csv", csv},
                              {QString::fromUtf8(qh::built::CliProgram()), 40000, {}});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<Row> rows = BusRowsOf(ReadFile(csv));
    ASSERT_EQ(rows.size(), 48);
    int lost5 = 0;
    int lastLost5 = -1;
    int firstLost5 = -1;
    constexpr int kOrder[] = {1, 5, 9};
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(row.device, kOrder[i % 3]) << "row " << i;
        if (i > 0) {
            EXPECT_GE(row.time, rows[i - 1].time) << "row " << i;
        }
        if (row.device != 5) {
            EXPECT_EQ(row.outcome, "answered") << "row " << i;
            EXPECT_EQ(row.temperature, "25.30");
        } else if (row.outcome != "answered") {
            EXPECT_EQ(row.outcome, "timeout");
            ++lost5;
            if (firstLost5 < 0) firstLost5 = i;
            lastLost5 = i;
        }
    }
    // 2 s of silence at one round per 400 ms: about five rounds, in one run,
    // and device 5 answers again after it.
    EXPECT_GE(lost5, 3);
    EXPECT_EQ((lastLost5 - firstLost5) / 3 + 1, lost5) << "the losses of device 5 are one block";
    EXPECT_EQ(rows.back().device, 9);
    EXPECT_EQ(rows[rows.size() - 2].outcome, "answered") << "device 5 answers again";

    EXPECT_TRUE(run.err.contains(QStringLiteral("device 1:\n  polls 16, answered 16, lost 0\n"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("device 5:\n  polls 16, answered %1, lost %2 (timeout %2)\n")
                                     .arg(16 - lost5)
                                     .arg(lost5)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("device 9:\n  polls 16, answered 16, lost 0\n"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("all 3 devices: polls 48, answered %1, lost %2").arg(48 - lost5).arg(lost5)))
        << run.err.toStdString();
}

TEST_F(Bus, PipedLinesNameTheirDevice) {
    StartSim({"--address", "2,3,4", "--fixed"});
    const CliRun run = RunCli({"poll", "--port", Port(), "--address", "2-4", "--interval", "300", "--count", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i].section(QLatin1Char(' '), 1, 2), QStringLiteral("%1 answered").arg(2 + i % 3)) << i;
}

TEST_F(Bus, RoundsThatRunOverAreCountedInTheSummaryWithoutLosingAPoll) {
    // Replies paced at 1200 baud take 75 ms each: three of them fill 225 ms of
    // every 100 ms round, which the line at 9600 baud would carry in 75 ms.
    StartSim({"--address", "1,2,3", "--fixed", "--pace", "1200"});
    const QString csv = folder_.filePath("late.csv");
    const CliRun run = RunCli({"poll", "--port", Port(), "--address", "1-3", "--interval", "100", "--count", "6",
                               "--timeout", "1000", "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(BusRowsOf(ReadFile(csv)).size(), 18);  // late, not skipped
    static const QRegularExpression kLate(QStringLiteral(
        "\nrounds late: 5 \\(the latest by (\\d+) ms\\): the devices took longer than the interval\n$"));
    const QRegularExpressionMatch late = kLate.match(run.err);
    ASSERT_TRUE(late.hasMatch()) << run.err.toStdString();
    EXPECT_GE(late.captured(1).toInt(), 125 * 4);  // each round adds 125 ms to the lag
}

TEST_F(Bus, IntervalTooShortForTheDevicesIsRefusedWithTheShortestThatFits) {
    // Ten devices at 9600 baud: 8 + 9 bytes and two silences of 3.5 characters
    // are 240 bits, 25 ms, each.
    const CliRun refused = RunCli({"poll", "--port", "/dev/null", "--baud", "9600", "--address", "1-10", "--interval", "249"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--interval 249 ms is too short for 10 devices at 9600 baud; the shortest that "
                                     "fits is 250 ms"))
        << refused.err.toStdString();
    // At 19200 baud the same ten fit into 125 ms; what follows is the port.
    const CliRun fits = RunCli({"poll", "--port", folder_.filePath("none"), "--baud", "19200", "--address", "1-10",
                                "--interval", "125", "--count", "1"});
    EXPECT_EQ(fits.exitCode, 3) << fits.err.toStdString();
}

TEST_F(Bus, BadAddressListsAreUsageErrors) {
    for (const char* list : {"1,1", "0-3", "5-2", "1,,2", "256", "1-300"}) {
        const CliRun run = RunCli({"poll", "--port", "/dev/null", "--address", list, "--count", "1"});
        EXPECT_EQ(run.exitCode, 2) << list;
        EXPECT_TRUE(run.err.contains("--address")) << list << ": " << run.err.toStdString();
    }
}

TEST_F(Bus, FullDiskInDailyFilesStopsWithFileErrorAndWholeRows) {
    StartSim({"--address", "1,2", "--fixed"});
    CliSetup setup;
    setup.inChild = [] {
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const QString dir = folder_.filePath("days");
    const CliRun run = RunCli({"poll", "--port", Port(), "--address", "1,2", "--interval", "100", "--csv-dir", dir}, setup);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    const QString file = QDir(dir).filePath(QDateTime::currentDateTimeUtc().date().toString("yyyy-MM-dd") + ".csv");
    EXPECT_TRUE(run.err.contains("cannot write " + file)) << run.err.toStdString();
    const QByteArray log = ReadFile(file);
    EXPECT_LE(log.size(), 1000);
    EXPECT_GE(BusRowsOf(log).size(), 5);
    EXPECT_TRUE(OnlyWholeRows(log));
}

}  // namespace
}  // namespace qh::test
