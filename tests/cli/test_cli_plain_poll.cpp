// The plain poll the program does without its commands: its lines, status
// line, summary, stops and failures against the commands' own poll.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/cli/two_roads.h"

namespace qh::test {
namespace {

// Times, round trips and rates differ from run to run; the rest must not.
QString Steady(QString text) {
    static const QRegularExpression kTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression kRoundTrip(QStringLiteral(" [0-9]+\\.[0-9]$"), QRegularExpression::MultilineOption);
    static const QRegularExpression kRate(QStringLiteral("[0-9]+\\.[0-9]{2}( polls)?/s"));
    return text.replace(kTime, QStringLiteral("TIME "))
        .replace(kRoundTrip, QStringLiteral(" RTT"))
        .replace(kRate, QStringLiteral("RATE\\1/s"));
}

TEST(PlainPoll, PrintsAndEndsAsTheCommandsPoll) {
    const RoadCase cases[] = {
        // Intervals and timeouts long enough for a loaded machine: an answer
        // late by a scheduling delay would be a lost poll on one road only.
        {"plain", {"--fixed"}, {"--interval", "200", "--count", "5"}, 0, true},
        {"offsets", {"--temp", "-2.00", "--hum", "61.25"}, {"--temp-offset=-1.25", "--hum-offset", "0.5", "--count=3", "--interval=200"}, 0, true},
        {"one register", {"--fixed"}, {"--start", "1", "--length", "1", "--count", "3", "--interval", "200"}, 0, true},
        {"invalid register", {"--fixed", "--invalid", "0"}, {"--count", "3", "--interval", "200"}, 0, true},
        {"paced in pieces", {"--fixed", "--pace", "9600", "--pieces", "3", "--gap", "5"}, {"--count", "4", "--interval", "300"}, 0, true},
        {"every third dropped", {"--fixed", "--drop", "3"}, {"--count", "6", "--interval", "500", "--timeout", "250"}, 0, true},
        // No poll answered: "1 no or bad reply", so that a script tells a dead sensor.
        {"no such device", {"--fixed"}, {"--address", "7", "--timeout", "40", "--count", "3", "--interval", "300"}, 1, true},
        {"bad CRC, asked again", {"--fixed", "--bad-crc", "2"}, {"--retries", "1", "--count", "4", "--interval", "400"}, 0, true},
        {"exception", {"--fixed"}, {"--start", "5", "--retries", "3", "--count", "2", "--interval", "300"}, 1, true},
        {"for a duration", {"--fixed"}, {"--interval", "200", "--duration", "700ms"}, 0, true},
        {"a rate of its own", {"--fixed"}, {"--baud", "12345", "--count", "2", "--interval", "200"}, 0, false},
        {"a list of one", {"--fixed"}, {"--address", "1-1", "--count", "2", "--interval", "200"}, 0, false},
        {"a zero duration", {"--fixed"}, {"--duration", "0s"}, 2, false},
        {"too short an interval", {"--fixed"}, {"--interval", "49"}, 2, false},
        {"an adapter's echo and stray bytes", {"--fixed", "--echo", "--noise-before", "2", "--pace", "9600"},
         {"--count", "4", "--interval", "200"}, 0, true},
        {"a gap and a settle time", {"--fixed", "--drop", "3"},
         {"--gap", "100", "--settle", "200", "--retries", "1", "--timeout", "150", "--count", "4", "--interval", "500"}, 0,
         true},
        {"an interval the gap leaves too short", {"--fixed"}, {"--gap", "300", "--interval", "300"}, 2, false},
        {"a gap out of range", {"--fixed"}, {"--gap", "60001"}, 2, false},
        {"RS-485 mode where the driver has none", {"--fixed"}, {"--rs485", "--count", "2"}, 3, true},
        {"RS-485 mode on a bus", {"--fixed"}, {"--rs485", "--address", "1,2", "--count", "2"}, 3, false},
    };
    const Alone alone;
    for (const RoadCase& c : cases) ExpectBothRoadsAlike(QStringLiteral("poll"), c, alone, Steady);
}

// Polls until `signal` ends it; its output then.
CliRun PollUntil(int signal, const CliSetup& setup, const QString& port) {
    QProcess poll;
    StartCli(poll, {"poll", "--port", port, "--baud", "9600", "--interval", "200"}, setup);
    CliRun run;
    // Some polls first: the signal lands between them or in one.
    while (poll.state() == QProcess::Running && poll.readAllStandardOutput().count('\n') < 1) poll.waitForReadyRead(2000);
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(poll.processId()), signal);
    if (!poll.waitForFinished(10000)) poll.kill();
    run.exitCode = poll.exitStatus() == QProcess::NormalExit ? poll.exitCode() : -1;
    run.err = QString::fromUtf8(poll.readAllStandardError());
    return run;
}

TEST(PlainPoll, CtrlCSigtermAndAHangUpEndTheRunWithItsSummaryOnBothRoads) {
    const Alone alone;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const CliSetup& setup : {alone.Setup(), CommandsRoad()}) {
            SCOPED_TRACE(signal);
            SCOPED_TRACE(setup.program.toStdString());
            Sim sim({"--fixed"});
            const CliRun run = PollUntil(signal, setup, sim.Path());
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            static const QRegularExpression kSummary(
                QStringLiteral("^polls ([0-9]+), answered \\1, lost 0\ntemperature: min 25.30, mean 25.30, max 25.30 °C\n"
                               "humidity: min 45.00, mean 45.00, max 45.00 %\nrate: [0-9.]+ polls/s\n$"));
            EXPECT_TRUE(kSummary.match(run.err).hasMatch()) << run.err.toStdString();
        }
    }
}

TEST(PlainPoll, APortThatGoesAwayEndsTheRunAsOnTheCommandsRoad) {
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        QStringList poll;
        const char* words;
    };
    const Case cases[] = {
        // The simulator answers at once: its end falls between polls.
        {"between polls", {"--fixed", "--exit-after", "1500"}, {"--interval", "1000"},
         "the line failed: cannot send the request: Input/output error"},
        {"while a reply is awaited", {"--fixed", "--silent", "1", "--exit-after", "1500"},
         {"--interval", "5000", "--timeout", "3000"}, "the line failed: the device hung up"},
    };
    const Alone alone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const CliSetup& setup : {alone.Setup(), CommandsRoad()}) {
            SCOPED_TRACE(setup.program.toStdString());
            Sim sim(c.sim);
            const CliRun run = RunCli(QStringList{"poll", "--port", sim.Path(), "--baud", "9600"} + c.poll, setup);
            EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
            EXPECT_TRUE(run.err.endsWith(QStringLiteral("\nqh7421d-cli poll: %1\n").arg(QString::fromLatin1(c.words))))
                << run.err.toStdString();
        }
    }
}

TEST(PlainPoll, LinesThatCannotBeWrittenEndTheRunOnBothRoads) {
    const Alone alone;
    for (const CliSetup& setup : {alone.Setup(), CommandsRoad()}) {
        SCOPED_TRACE(setup.program.toStdString());
        Sim sim({"--fixed"});
        QProcess poll;
        poll.setStandardOutputFile(QStringLiteral("/dev/full"));
        StartCli(poll, {"poll", "--port", sim.Path(), "--baud", "9600", "--interval", "1000", "--count", "100"}, setup);
        ASSERT_TRUE(poll.waitForFinished(20000));
        const QString err = QString::fromUtf8(poll.readAllStandardError());
        EXPECT_EQ(poll.exitCode(), 4) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("polls 1, answered 1, lost 0\n"))) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QStringLiteral("\nqh7421d-cli poll: cannot write the output: No space left on device\n")))
            << err.toStdString();
    }
}

// Runs the program with its output on a terminal of its own; all it wrote there.
CliRun RunOnTerminal(const CliSetup& setup, const QStringList& args) {
    CliRun run;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return run;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        std::vector<QByteArray> bytes{setup.program.toLocal8Bit()};
        for (const QString& arg : args) bytes.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& arg : bytes) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    QByteArray out;
    QByteArray err;
    pollfd fds[2] = {{terminal, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, 20000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i ? err : out).append(buffer, n);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;  // ended (a terminal says so with EIO)
            }
        }
    }
    int status = 0;
    ::kill(child, SIGKILL);  // when it did not end within the bound
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(err);
    return run;
}

TEST(PlainPoll, TheStatusLineOnATerminalIsTheCommands) {
    const Alone alone;
    CliRun runs[2];
    int i = 0;
    for (const CliSetup& setup : {alone.Setup(), CommandsRoad()}) {
        Sim sim({"--fixed", "--drop", "2"});
        // Long enough for an answer on a loaded machine: the lines are fixed below.
        runs[i++] = RunOnTerminal(setup, {"poll", "--port", sim.Path(), "--baud", "9600", "--interval", "500",
                                          "--timeout", "400", "--count", "4"});
    }
    EXPECT_EQ(runs[0].exitCode, 0) << runs[0].err.toStdString();
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].err.toStdString();
    // The terminal turns each newline into a carriage return and a newline.
    EXPECT_EQ(Steady(runs[0].out).toStdString(),
              "\rpolls 1  answered 1  lost 0  25.30 °C  45.00 %  -/s\x1b[K"
              "\rpolls 2  answered 1  lost 1  25.30 °C  45.00 %  RATE/s\x1b[K"
              "\rpolls 3  answered 2  lost 1  25.30 °C  45.00 %  RATE/s\x1b[K"
              "\rpolls 4  answered 2  lost 2  25.30 °C  45.00 %  RATE/s\x1b[K\r\n");
    EXPECT_EQ(Steady(runs[0].out).toStdString(), Steady(runs[1].out).toStdString());
    EXPECT_EQ(Steady(runs[0].err).toStdString(), Steady(runs[1].err).toStdString());
}

}  // namespace
}  // namespace qh::test
