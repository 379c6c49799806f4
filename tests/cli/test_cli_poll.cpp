// qh7421d-cli poll against the simulated sensor: schedule, lost polls, the
// CSV log and its failures, and the ways a run ends.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

// Counted from 0, the outcome is column 6, which CountOf relies on. The newline belongs to the
// constant, so a match is a complete header line.
const QByteArray kHeader = "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms\n";

class Poll : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a function returning void, so the error is shown here and not handed back.
    void StartSim(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(sim_.Start(args, error)) << error;
    }
    QString Port() const { return PortOf(sim_); }
    QString Csv() const { return folder_.filePath("log.csv"); }
    // The rows of the log, without the header.
    QList<QByteArray> Rows() const {
        // A row's time ends in "Z" before the first comma, which neither the header nor the empty
        // piece after the last newline contains. A row cut short after its time would still count;
        // OnlyWholeRows is what checks for that.
        QList<QByteArray> rows;
        for (const QByteArray& line : ReadFile(Csv()).split('\n'))
            if (line.contains("Z,")) rows << line;
        return rows;
    }

    // Members are destroyed in reverse order: the folder with the log first, then the simulator,
    // and the keeper last.
    Com1Keeper keeper_;
    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
};

// value(6) gives an empty array for a row with too few columns, so a short row counts as no match
// instead of reading out of range.
qsizetype CountOf(const QList<QByteArray>& rows, const QByteArray& outcome) {
    qsizetype n = 0;
    for (const QByteArray& row : rows) n += row.split(',').value(6) == outcome;
    return n;
}

// Replies 4, 8, 12, 16 and 20 are dropped, which are rows 3, 7, 11, 15 and 19 counted from 0. Such
// a row ends in a comma, as a lost reply has no round trip.
TEST_F(Poll, EveryFourthReplyDroppedLosesExactlyAQuarter) {
    StartSim({"--fixed", "--drop", "4"});
    // 200 ms: time enough that only the dropped replies can be missing, even
    // on a busy machine.
    const CliRun run = RunCli({"poll", "--port", Port(), "--interval", "200", "--count", "20", "--csv", Csv()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> rows = Rows();
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(CountOf(rows, "answered"), 15);
    EXPECT_EQ(CountOf(rows, "timeout"), 5);
    for (int poll : {3, 7, 11, 15, 19}) EXPECT_TRUE(rows[poll].endsWith(",timeout,")) << rows[poll].toStdString();
    EXPECT_TRUE(run.err.contains("polls 20, answered 15, lost 5 (timeout 5)")) << run.err.toStdString();
}

TEST_F(Poll, PipedOutputIsOneLinePerPoll) {
    // Replies 3 and 6 come corrupt, so lines[2] is the first bad one.
    StartSim({"--fixed", "--bad-crc", "3"});
    const CliRun run = RunCli({"poll", "--port", Port(), "--interval", "200", "--count", "6"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(R"(^\S+Z 1 answered 25.30 45.00 [\d.]+$)"))) << lines[0].toStdString();
    // A corrupt reply did arrive, so it has a round trip, unlike a timeout. Its readings are
    // withheld as dashes.
    EXPECT_TRUE(lines[2].contains(QRegularExpression(R"(^\S+Z 1 bad_crc - - [\d.]+$)"))) << lines[2].toStdString();
    // A carriage return would mean that the status line of a terminal had got into the pipe.
    EXPECT_FALSE(run.out.contains('\r'));
    EXPECT_TRUE(run.err.contains("temperature: min 25.30, mean 25.30, max 25.30 °C")) << run.err.toStdString();
}

TEST_F(Poll, ADurationEndsTheRunOnTheSchedule) {
    StartSim({"--fixed"});
    // Polls start at 0, 100, ... 900 ms: ten, however late each one runs.
    const CliRun run = RunCli({"poll", "--port", Port(), "--interval", "100", "--duration", "1s", "--csv", Csv()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The poll due at 1000 ms falls on the end of the duration and is not made.
    EXPECT_EQ(Rows().size(), 10);
}

TEST_F(Poll, TheLogIsAppendedToAndAForeignFileRefused) {
    StartSim({"--fixed", "--invalid", "1"});
    const QStringList poll{"poll", "--port", Port(), "--interval", "200", "--csv", Csv()};
    // Both runs write to the same log, which should hold 3 + 2 rows under a single header.
    ASSERT_EQ(RunCli(poll + QStringList{"--count", "3"}).exitCode, 0);
    ASSERT_EQ(RunCli(poll + QStringList{"--count", "2"}).exitCode, 0);
    const QByteArray log = ReadFile(Csv());
    EXPECT_TRUE(OnlyWholeRows(log));
    EXPECT_EQ(log.count(kHeader), 1);
    const QList<QByteArray> rows = Rows();
    ASSERT_EQ(rows.size(), 5);
    // The invalid humidity shows as its read-out does, with the raw value beside it.
    EXPECT_TRUE(rows[4].contains(",1,2530,65535,25.30,0,answered,")) << rows[4].toStdString();

    // The first line differs from the log's own header, which is what makes the file foreign.
    QFile other(folder_.filePath("other.csv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("date;value\n1;2\n");
    other.close();
    const CliRun refused = RunCli({"poll", "--port", Port(), "--count", "1", "--csv", other.fileName()});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_TRUE(refused.err.contains("refusing to append to " + other.fileName())) << refused.err.toStdString();
    // Refusing must leave the file byte for byte as it was.
    EXPECT_EQ(ReadFile(other.fileName()), "date;value\n1;2\n");
}

TEST_F(Poll, KilledMidRunTheLogHoldsOnlyWholeRows) {
    StartSim({"--fixed", "--pieces", "3", "--gap", "5"});
    for (int round = 0; round < 3; ++round) {
        QProcess process;
        StartCli(process, {"poll", "--port", Port(), "--interval", "50", "--csv", Csv()});
        const auto end = std::chrono::steady_clock::now() + 10s;
        // The log goes on growing over the rounds, so the targets are totals: 5, then 10 + 1 = 11,
        // then 15 + 2 = 17.
        const qsizetype target = 5 * (round + 1) + round;  // at an odd moment each time
        while (Rows().size() < target && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(7ms);
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(5000));
        // SIGKILL cannot be caught, so the program has no chance to tidy up. What is in the file
        // at that moment must already be whole.
        ASSERT_TRUE(OnlyWholeRows(ReadFile(Csv())));
    }
    // The wait above also ends after 10 s without reaching its target; this check makes such a
    // round fail.
    EXPECT_GE(Rows().size(), 17);
}

TEST_F(Poll, AFullDiskStopsTheRunAndKeepsTheRowsWhole) {
    StartSim({"--fixed"});
    CliSetup setup;
    // The limit is set in the child, so the test's own process can still write larger files. The
    // header takes 77 of the 1000 bytes, which leaves 923 for rows.
    setup.inChild = [] {
        // 1000 bytes: the header and a few rows, the last cut off mid-row.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    // Without a count the run would not stop by itself; the failed write has to end it.
    const CliRun run = RunCli({"poll", "--port", Port(), "--interval", "50", "--csv", Csv()}, setup);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot write " + Csv() + ": " + QString::fromLocal8Bit(std::strerror(EFBIG))))
        << run.err.toStdString();  // the reason, though the disk took part of the row first
    EXPECT_TRUE(run.err.contains("polls ")) << run.err.toStdString();  // the summary still comes
    const QByteArray log = ReadFile(Csv());
    EXPECT_LE(log.size(), 1000);
    EXPECT_GE(Rows().size(), 5);
    // The part of the last row that did fit must be gone again from the log.
    EXPECT_TRUE(OnlyWholeRows(log));
}

TEST_F(Poll, SigtermSigintAndAHangUpAreNormalEnds) {
    StartSim({"--fixed"});
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Each signal starts with no log, so that the number of rows is that of this run alone.
        QFile::remove(Csv());
        QProcess process;
        StartCli(process, {"poll", "--port", Port(), "--interval", "50", "--csv", Csv()});
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Rows().size() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 0) << signal;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // The summary and the log must agree: a poll the signal cut short may not appear in one
        // and be absent from the other.
        EXPECT_TRUE(err.contains(QStringLiteral("polls %1, answered ").arg(Rows().size()))) << err.toStdString();
        EXPECT_TRUE(OnlyWholeRows(ReadFile(Csv())));
    }
    // The port was let go each time.
    EXPECT_EQ(RunCli({"read", "--port", Port(), "--timeout", "3000"}).exitCode, 0);
}

}  // namespace
}  // namespace qh::test
