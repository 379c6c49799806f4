// The plain read the program does without its commands: what it prints, its
// exit codes and its port's lock, against the commands' own read.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include "posix/port_lock.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/cli/two_roads.h"
#include "tests/support/cli_copy.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

// The round trip is the one figure that differs from run to run.
QString Steady(QString out) {
    static const QRegularExpression kRoundTrip(QStringLiteral("\"round_trip_ms\":[0-9.]+"));
    return out.replace(kRoundTrip, QStringLiteral("\"round_trip_ms\":_"));
}

TEST(PlainRead, PrintsAndEndsAsTheCommandsRead) {
    const RoadCase cases[] = {
        {"plain", {"--fixed"}, {}, 0, true},
        {"json", {"--fixed"}, {"--json"}, 0, true},
        {"offsets", {"--temp", "-2.00", "--hum", "61.25"}, {"--temp-offset=-1.25", "--hum-offset", "0.5", "--json"}, 0,
         true},
        {"one register", {"--fixed"}, {"--start", "1", "--length", "1", "--json"}, 0, true},
        {"invalid register", {"--fixed", "--invalid", "0"}, {"--json"}, 0, true},
        {"paced in pieces", {"--fixed", "--pace", "9600", "--pieces", "3", "--gap", "5"}, {"--json"}, 0, true},
        {"noise after the reply", {"--fixed", "--noise", "4"}, {}, 0, true},
        {"no such device", {"--fixed"}, {"--address", "7", "--timeout", "60", "--retries", "1"}, 1, true},
        {"bad CRC each time", {"--fixed", "--bad-crc", "1"}, {"--timeout", "300", "--retries", "2"}, 1, true},
        {"exception", {"--fixed"}, {"--start", "5", "--retries", "3"}, 1, true},
        {"a reply that pauses too long", {"--fixed", "--pieces", "2", "--gap", "400"}, {"--timeout", "1000"}, 1, true},
        {"another rate", {"--fixed", "--baud", "19200"}, {"--timeout", "100"}, 1, true},
        {"the device goes away", {"--fixed", "--silent", "1", "--exit-after", "1500"}, {"--timeout", "4000"}, 3, true},
        {"a rate of its own", {"--fixed"}, {"--baud", "12345"}, 0, false},
        // The field's lines: the reply is found behind what comes before it.
        {"an adapter's echo", {"--fixed", "--echo"}, {"--json"}, 0, true},
        {"an echo at the wire's pace", {"--fixed", "--echo", "--pace", "9600"}, {"--json"}, 0, true},
        {"stray bytes before the reply", {"--fixed", "--noise-before", "2"}, {"--json"}, 0, true},
        {"echo, stray bytes and a latency timer", {"--fixed", "--echo", "--noise-before", "1", "--latency", "16"}, {}, 0,
         true},
        {"an echo and a bad CRC is no reading", {"--fixed", "--echo", "--bad-crc", "1"}, {"--timeout", "300"}, 1, true},
        {"a settle time and a gap", {"--fixed"}, {"--settle", "200", "--gap", "100", "--retries", "2", "--json"}, 0, true},
        {"a settle time out of range", {"--fixed"}, {"--settle", "60001"}, 2, false},
        // A pseudo-terminal has no RS-485 mode: refused before anything is sent.
        {"RS-485 mode where the driver has none", {"--fixed"}, {"--rs485"}, 3, true},
    };
    const Alone alone;
    for (const RoadCase& c : cases) ExpectBothRoadsAlike(QStringLiteral("read"), c, alone, Steady);
}

TEST(PlainRead, AReadingThatCannotBeWrittenIsAFileErrorOnBothRoads) {
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    CliSetup commands;
    commands.program = QString::fromUtf8(qh::built::CommandsRoad());
    for (const CliSetup& setup : {CliSetup{}, commands}) {
        for (const QStringList& extra : {QStringList{}, QStringList{"--json"}}) {
            QProcess read;
            read.setStandardOutputFile(QStringLiteral("/dev/full"));
            StartCli(read, QStringList{"read", "--port", sim.Path(), "--baud", "9600"} + extra, setup);
            ASSERT_TRUE(read.waitForFinished(20000));
            const QString err = QString::fromUtf8(read.readAllStandardError());
            EXPECT_EQ(read.exitCode(), 4) << setup.program.toStdString() << ": " << err.toStdString();
            EXPECT_EQ(err, QStringLiteral("qh7421d-cli read: cannot write the output: No space left on device\n"));
        }
    }
}

TEST(PlainRead, LeavesAMissingPortToTheCommands) {
    const QStringList args{"read", "--port", "/dev/qh-no-such-port", "--baud", "9600"};
    const CliRun front = RunCli(args);
    EXPECT_EQ(front.exitCode, 3);
    EXPECT_TRUE(front.err.contains("cannot open /dev/qh-no-such-port")) << front.err.toStdString();
    EXPECT_EQ(Alone().Run(args).exitCode, 4);
}

// Waits until the lock file of `device` is there (or gone).
bool LockFileIs(const QString& device, bool there) {
    const std::optional<std::string> path = LockFilePath(device.toStdString(), LockFolders());
    if (!path) return false;
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(QString::fromStdString(*path)) != there) {
        if (waited.elapsed() > 10000) return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(PlainRead, APortItHoldsIsBusyForTheCommandsAndFreeAfterwards) {
    Sim sim({"--fixed", "--silent", "1"});
    ASSERT_TRUE(sim.started);
    QProcess waiting;
    // Long enough for two runs of the commands on a slow machine.
    StartCli(waiting, {"read", "--port", sim.Path(), "--baud", "9600", "--timeout", "6000"});
    ASSERT_TRUE(LockFileIs(sim.Path(), true));

    for (const QStringList& other : {QStringList{"read", "--port", sim.Path(), "--baud", "9600"},
                                     QStringList{"address", "get", "--port", sim.Path()}}) {
        const CliRun busy = RunCli(other);
        EXPECT_EQ(busy.exitCode, 3) << busy.err.toStdString();
        EXPECT_TRUE(busy.err.contains("cannot open " + sim.Path() + ": busy")) << busy.err.toStdString();
    }
    ASSERT_TRUE(waiting.waitForFinished(20000));
    EXPECT_EQ(waiting.exitCode(), 1);
    EXPECT_TRUE(LockFileIs(sim.Path(), false));
}

TEST(PlainRead, OneDeviceUnderTwoNamesIsOnePortOnBothRoads) {
    // Root is not kept out by the terminal's exclusive mode: only the locks
    // keep two programs from polling one line at once, whichever name each
    // opened it by (the device, or a link to it).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("line"));
    for (const bool holderByLink : {true, false}) {
        for (const CliSetup& holder : {CliSetup{}, CommandsRoad()}) {
            SCOPED_TRACE(holderByLink ? "held by the link" : "held by the device");
            SCOPED_TRACE(holder.program.toStdString());
            Sim sim({"--fixed", "--silent", "1"});
            ASSERT_TRUE(sim.started);
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(sim.Path(), link));
            const QString held = holderByLink ? link : sim.Path();
            const QString other = holderByLink ? sim.Path() : link;
            QProcess waiting;
            StartCli(waiting, {"read", "--port", held, "--baud", "9600", "--timeout", "4000"}, holder);
            ASSERT_TRUE(LockFileIs(sim.Path(), true));
            for (const CliSetup& second : {CliSetup{}, CommandsRoad()}) {
                const CliRun busy = RunCli({"read", "--port", other, "--baud", "9600"}, second);
                EXPECT_EQ(busy.exitCode, 3) << busy.err.toStdString();
                EXPECT_TRUE(busy.err.contains("cannot open " + other + ": busy")) << busy.err.toStdString();
            }
            ASSERT_TRUE(waiting.waitForFinished(20000));
            EXPECT_EQ(waiting.exitCode(), 1);
            EXPECT_TRUE(LockFileIs(sim.Path(), false));
            EXPECT_TRUE(LockFileIs(link, false));
        }
    }
}

TEST(PlainRead, APortNameWithControlCharactersIsValidJsonOnBothRoads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    for (const QString& name : {QStringLiteral("sensor\tline"), QStringLiteral("sensor\nline"),
                                QStringLiteral("quote\"back\\slash\x01")}) {
        const QString link = dir.filePath(name);
        ASSERT_TRUE(QFile::link(sim.Path(), link));
        for (const CliSetup& road : {CliSetup{}, CommandsRoad()}) {
            SCOPED_TRACE(road.program.toStdString());
            const CliRun run = RunCli({"read", "--port", link, "--baud", "9600", "--json"}, road);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            QJsonParseError error;
            const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
            EXPECT_EQ(json.object().value(QStringLiteral("port")).toString(), link);
        }
    }
}

TEST(PlainRead, AnotherUsersDeadLockOnTheDeviceDoesNotKeepItBusy) {
    // A program of root's, killed while it held the device through a link,
    // leaves the device's lock file, which nobody else may remove from the
    // sticky lock folder. Its process is gone: it holds nothing.
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const QString link = dir.filePath(QStringLiteral("line"));
    ASSERT_TRUE(QFile::link(sim.Path(), link));
    ASSERT_EQ(::chown(sim.Path().toLocal8Bit().constData(), 65534, 65534), 0);

    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::optional<std::string> lockPath = LockFilePath(sim.Path().toStdString(), LockFolders());
    ASSERT_TRUE(lockPath);
    QFile stale(QString::fromStdString(*lockPath));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    std::string contents = LockFileContents();
    contents.replace(0, contents.find('\n'), std::to_string(gone));
    stale.write(contents.data(), static_cast<qint64>(contents.size()));
    stale.close();

    const CopiesForAnyone copies;
    if (const QString why = copies.Unreachable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    CliSetup nobody;
    nobody.program = copies.Cli();
    nobody.inChild = [] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    };
    CliSetup nobodyOnTheCommands = CommandsRoad();
    nobodyOnTheCommands.program = copies.Program(nobodyOnTheCommands.program);
    nobodyOnTheCommands.inChild = nobody.inChild;
    for (const CliSetup& setup : {nobody, nobodyOnTheCommands}) {
        SCOPED_TRACE(setup.program.toStdString());
        const CliRun run = RunCli({"read", "--port", link, "--baud", "9600"}, setup);
        if (run.exitCode == 99) GTEST_SKIP() << "cannot switch to user nobody";
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QString::fromUtf8("temperature 25.30 °C  humidity 45.00 %\n"));
    }
    QFile::remove(QString::fromStdString(*lockPath));
}

TEST(PlainRead, ALockLeftByAKilledReadDoesNotKeepThePortBusy) {
    // Silent long enough for the first read to be killed while it waits,
    // even on a slow machine.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Sim sim({"--fixed", "--silent", "1@0-3000"});
    ASSERT_TRUE(sim.started);
    QProcess killed;
    StartCli(killed, {"read", "--port", sim.Path(), "--baud", "9600", "--timeout", "10000"});
    ASSERT_TRUE(LockFileIs(sim.Path(), true));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(5000));
    ASSERT_TRUE(LockFileIs(sim.Path(), true));  // left behind

    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(3100 - sinceStart.elapsed(), 0)));
    const CliRun next = RunCli({"read", "--port", sim.Path(), "--baud", "9600", "--timeout", "3000"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(next.out, QString::fromUtf8("temperature 25.30 °C  humidity 45.00 %\n"));
    EXPECT_TRUE(LockFileIs(sim.Path(), false));
}

}  // namespace
}  // namespace qh::test
