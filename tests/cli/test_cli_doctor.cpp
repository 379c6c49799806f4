// qh7421d-cli doctor against the simulated sensor on the lines of the
// field: a sensor at an unknown rate behind an echoing adapter with stray
// bytes, a port that is missing or held, a line where nobody answers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"

namespace qh::test {
namespace {

QJsonObject Report(const CliRun& run) {
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
    EXPECT_TRUE(document.isObject()) << run.out.toStdString() << run.err.toStdString();
    return document.object();
}

TEST(Doctor, FindsTheRateAddressEchoAndStrayBytesWithinTenSeconds) {
    Sim sim({"--fixed", "--address", "17", "--baud", "38400", "--pace", "38400", "--echo", "--noise-before", "1"});
    ASSERT_TRUE(sim.started);
    QElapsedTimer clock;
    clock.start();
    const CliRun run = RunCli({"doctor", "--port", sim.Path(), "--json"});
    EXPECT_LT(clock.elapsed(), 10000 + 2000);  // its own bound, and a start on a loaded machine
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject report = Report(run);
    EXPECT_TRUE(report["usable"].toBool());
    EXPECT_EQ(report["baud"].toInt(), 38400);
    EXPECT_EQ(report["addresses"].toArray(), QJsonArray{17});
    EXPECT_TRUE(report["echo"].toBool());
    EXPECT_EQ(report["most_stray_bytes"].toInt(), 1);
    EXPECT_EQ(report["reads_answered"].toInt(), report["reads_asked"].toInt());
    EXPECT_GT(report["round_trip_ms"].toDouble(), report["wire_ms"].toDouble());
    const QJsonArray settings = report["settings"].toArray();
    EXPECT_TRUE(settings.contains(QStringLiteral("baud = 38400"))) << run.out.toStdString();

    // The same as a technician reads it.
    const CliRun text = RunCli({"doctor", "--port", sim.Path()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("ok       a sensor answers at 38400 baud, address 17")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("note     the adapter echoes what it sends")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("settings to use:")) << text.out.toStdString();
}

TEST(Doctor, ALineWhereNobodyAnswersIsAProblemAndExitsOne) {
    Sim sim({"--fixed", "--drop", "1"});
    ASSERT_TRUE(sim.started);
    const CliRun run = RunCli({"doctor", "--port", sim.Path(), "--baud", "9600"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("PROBLEM  no sensor answered at any rate tried (9600)")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("settings to use")) << run.out.toStdString();
}

TEST(Doctor, AMissingPortAndAHeldOneNameTheCause) {
    const CliRun missing = RunCli({"doctor", "--port", "/dev/ttyQH7421D-none"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.out.contains("PROBLEM  no such device: /dev/ttyQH7421D-none")) << missing.out.toStdString();

    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    QProcess poll;
    StartCli(poll, {"poll", "--port", sim.Path(), "--interval", "100", "--count", "100"});
    ASSERT_TRUE(poll.waitForStarted(10000));
    QThread::msleep(700);  // it holds the port
    const CliRun held = RunCli({"doctor", "--port", sim.Path()});
    // Ended as a user ends it: a killed one would leave its lock file to the next test on this terminal's number.
    poll.terminate();
    EXPECT_TRUE(poll.waitForFinished(10000));
    EXPECT_EQ(held.exitCode, 3);
    EXPECT_TRUE(held.out.contains("another program holds the port (pid ")) << held.out.toStdString();
    EXPECT_TRUE(held.out.contains("qh7421d-cli")) << held.out.toStdString();
}

}  // namespace
}  // namespace qh::test
