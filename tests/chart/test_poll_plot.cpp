// `poll --plot FILE` against the simulated sensor: the chart of the run
// when it ends by its count or by Ctrl-C, and a bad path refused before
// the first poll.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include "cli/exit_code_help.h"
#include "plot_run.h"
#include "tests/sim/sim_process.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

// Googletest builds a new fixture for each test, so every test has its own folder for charts and
// its own simulator, and no file or count of dropped replies carries over to the next.
class PollPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT that fails in SetUp keeps the test body from running, so no test polls without
        // a simulator.
        ASSERT_TRUE(dir_.isValid());
        std::string error;
        // Every 5th reply dropped: lost polls the chart must count.
        ASSERT_TRUE(sim_.Start({"--drop", "5"}, error)) << error;
        port_ = QString::fromStdString(sim_.DevicePath());
    }
    QStringList Poll(const QStringList& more) const
    {
        // The extra options go last. Without --count among them the run has no end of its own,
        // which is what the Ctrl-C test needs.
        return QStringList{QStringLiteral("poll"), QStringLiteral("--port"), port_, QStringLiteral("--baud"),
                           QStringLiteral("19200"), QStringLiteral("--interval"), QStringLiteral("50")}
               + more;
    }

    QTemporaryDir dir_;
    qh::sim::test::SimProcess sim_;
    QString port_;
};

TEST_F(PollPlot, TheChartOfACountedRunNamesItsPollsPortAndLosses)
{
    const QString svg = dir_.filePath(QStringLiteral("run.svg"));
    // With every 5th reply dropped, 40 polls lose 40 / 5 = 8. The figure holds only while a poll
    // asks for exactly one reply: a retry or an extra request at the start would shift it.
    const CliRun run = RunProgram(Poll({QStringLiteral("--count"), QStringLiteral("40"), QStringLiteral("--plot"), svg}));
    ASSERT_EQ(run.exitCode, qh::kExitOk) << qPrintable(run.err);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("40 polls, 8 lost"))) << qPrintable(content.left(2000));
    // The port's path is escaped here because it stands in XML text, where a character such as &
    // is written as an entity.
    EXPECT_TRUE(content.contains(QStringLiteral("<desc>Device 1 on ") + port_.toHtmlEscaped())) << qPrintable(content.left(600));
    EXPECT_TRUE(content.contains(QStringLiteral("Temperature (°C): min ")));
}

TEST_F(PollPlot, CtrlCEndsTheRunWithItsChart)
{
    const QString png = dir_.filePath(QStringLiteral("run.png"));
    QProcess poll;
    const QStringList args = Poll({QStringLiteral("--plot"), png});
    // A QProcess of the test's own, since the signal needs the process id while the program is
    // still running.
    poll.start(QString::fromUtf8(qh::built::CliProgram()), args);
    ASSERT_TRUE(poll.waitForStarted(10000));
    // Some polls first: the run prints one line per poll when piped.
    for (int i = 0; i < 100 && poll.readAllStandardOutput().count('\n') < 1; ++i)
        poll.waitForReadyRead(100);
    // The loop above gives up after 100 waits of at most 100 ms, so the signal goes out after
    // about 10 s even if no line came.
    QThread::msleep(500);
    ::kill(pid_t(poll.processId()), SIGINT);
    ASSERT_TRUE(poll.waitForFinished(20000));
    // A program that SIGINT simply killed would report CrashExit, so this shows that it caught the
    // signal and returned by itself.
    EXPECT_EQ(poll.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(poll.exitCode(), qh::kExitOk) << poll.readAllStandardError().constData();
    const QImage image(png);
    // QImage is null, with size 0 x 0, when the file is missing or can't be decoded, so the size
    // check covers those failures too.
    EXPECT_EQ(image.size(), QSize(1200, 700));
}

TEST_F(PollPlot, ABadChartPathStopsTheRunBeforeItsFirstPoll)
{
    struct Case {
        QString path;
        int exitCode;
        QString message;
    } cases[] = {
        {dir_.filePath(QStringLiteral("no/such/folder/run.png")), qh::kExitFile, QStringLiteral("cannot write")},
        {dir_.filePath(QStringLiteral("run.jpg")), qh::kExitUsage, QStringLiteral("must end in .png or .svg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        // The small count lets the run end soon even if the path were wrongly accepted.
        const CliRun run = RunProgram(Poll({QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--plot"), c.path}));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);  // not one poll
    }
}

}  // namespace
}  // namespace qh::test
