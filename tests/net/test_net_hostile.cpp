// Device servers that misbehave on an rfc2217:// line, against the commands'
// poll, the plain poll and the gateway: one that floods Telnet negotiation
// and never reads our answers must cost neither memory nor the schedule,
// and one that resets every connection at once is redialled until it
// answers, as a tcp:// line is.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "tests/cli/two_roads.h"
#include "tests/net/hostile_peer.h"
#include "tests/net/ser2net_process.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

constexpr int kIntervalMs = 300;
// Far above what a poll needs, far below what answers queued without
// bound reach within seconds (hundreds of MB).
constexpr long kMostPeakKiB = 200 * 1024;

enum class Road { CommandsPoll, PlainPoll, Gateway };

struct RoadCase {
    const char* name;
    Road road;
};

// A flood answers no poll: poll then ends with 1 (no reply), a gateway as it was stopped.
int SilentRunExit(Road road) { return road == Road::Gateway ? 0 : 1; }

const RoadCase kRoads[] = {
    {"the commands' poll", Road::CommandsPoll},
    {"the plain poll", Road::PlainPoll},
    {"the gateway", Road::Gateway},
};

// A figure of the run's summary on stderr ("polls 16,", "reconnects: 1"); -1 when missing.
int SummaryFigure(const QString& err, const QString& name) {
    const QRegularExpression figure(QStringLiteral("\\b%1:? (\\d+)").arg(name));
    const QRegularExpressionMatch match = figure.match(err);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class HostileServer : public ::testing::Test {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory is held back for a while; the
    // programs run here keep that small, so their peak still tells growth.
    void SetUp() override {
        given_ = qEnvironmentVariableIsSet("ASAN_OPTIONS");
        options_ = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", options_ + (options_.isEmpty() ? "" : ":") + "quarantine_size_mb=16");
    }
    void TearDown() override {
        if (given_) qputenv("ASAN_OPTIONS", options_);
        else qunsetenv("ASAN_OPTIONS");
    }
    bool given_ = false;
    QByteArray options_;
#endif

    // The command line of `road` on `url`, for `duration`; the plain poll
    // runs on the program alone, so no other road can take it over.
    Watched Run(Road road, const QString& url, const QString& duration, int boundMs,
                const std::function<void(QProcess&, qint64)>& meanwhile = {}) {
        const QString interval = QString::number(kIntervalMs);
        switch (road) {
        case Road::CommandsPoll:
            return WatchCli({"poll", "--port", url, "--interval", interval, "--duration", duration}, boundMs, {}, meanwhile);
        case Road::PlainPoll:
            return WatchCli({"poll", "--port", url, "--baud", "9600", "--interval", interval, "--duration", duration},
                            boundMs, alone_.Setup(), meanwhile);
        case Road::Gateway: break;
        }
        const QString config = folder_.filePath(QStringLiteral("line.toml"));
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = %2\n\n[[device]]\naddress = 1\n")
                       .arg(url, interval)
                       .toUtf8());
        file.close();
        return WatchCli({"gateway", "--duration", duration, config}, boundMs, {}, meanwhile);
    }

    QTemporaryDir folder_;
    Alone alone_;
};

TEST_F(HostileServer, AFloodOfNegotiationCostsNeitherMemoryNorTheSchedule) {
    for (const RoadCase& c : kRoads) {
        SCOPED_TRACE(c.name);
        HostilePeer flood(HostilePeer::Kind::Flood);
        const Watched run = Run(c.road, flood.Url(), QStringLiteral("5s"), 30000);
        ASSERT_TRUE(run.ended) << "still running after " << run.elapsedMs << " ms";
        EXPECT_EQ(run.exitCode, SilentRunExit(c.road)) << run.err.toStdString();
        EXPECT_LT(run.elapsedMs, 5000 + 3000);
        EXPECT_LT(run.peakKiB, kMostPeakKiB);
        EXPECT_GE(flood.Accepted(), 1);
        // 16 polls are due in 5 s; a starved loop makes far fewer.
        EXPECT_GE(SummaryFigure(run.err, QStringLiteral("polls")), 8) << run.err.toStdString();
    }
}

TEST_F(HostileServer, CtrlCEndsARunUnderAFloodAtOnce) {
    for (const RoadCase& c : kRoads) {
        SCOPED_TRACE(c.name);
        HostilePeer flood(HostilePeer::Kind::Flood);
        qint64 stoppedAt = -1;
        const Watched run = Run(c.road, flood.Url(), QStringLiteral("60s"), 30000, [&](QProcess& process, qint64 ms) {
            if (stoppedAt >= 0 || ms < 2000) return;
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
            stoppedAt = ms;
        });
        ASSERT_TRUE(run.ended) << "still running after " << run.elapsedMs << " ms";
        ASSERT_GE(stoppedAt, 0);
        EXPECT_EQ(run.exitCode, SilentRunExit(c.road)) << run.err.toStdString();
        EXPECT_LT(run.elapsedMs - stoppedAt, 3000);
        EXPECT_GE(SummaryFigure(run.err, QStringLiteral("polls")), 1) << run.err.toStdString();
        EXPECT_LT(run.peakKiB, kMostPeakKiB);
    }
}

// The server resets each connection as soon as it is made, then ser2net
// takes its port in front of the sensor: the run goes on through the resets
// and reads the sensor once it is there.
TEST_F(HostileServer, AServerThatResetsAtOnceIsRedialledUntilItAnswers) {
    sim::test::SimProcess sim;
    std::string simError;
    ASSERT_TRUE(sim.Start({"--fixed"}, simError)) << simError;
    for (const RoadCase& c : kRoads) {
        SCOPED_TRACE(c.name);
        HostilePeer resets(HostilePeer::Kind::ResetAtOnce);
        Ser2net server(resets.Port());
        QString serverError;
        bool switched = false;
        const Watched run = Run(c.road, resets.Url(), QStringLiteral("8s"), 30000, [&](QProcess&, qint64) {
            // Redialled at least once before the server answers.
            if (switched || resets.Accepted() < 2) return;
            switched = true;
            resets.Stop();
            (void)server.Start(QString::fromStdString(sim.DevicePath()), Ser2net::Accepter::Rfc2217, serverError);
        });
        ASSERT_TRUE(serverError.isEmpty()) << serverError.toStdString();
        ASSERT_TRUE(run.ended) << "still running after " << run.elapsedMs << " ms";
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(switched) << "the server was not dialled again: " << run.err.toStdString();
        EXPECT_GE(SummaryFigure(run.err, QStringLiteral("answered")), 1) << run.err.toStdString() << server.Log().toStdString();
        EXPECT_GE(SummaryFigure(run.err, QStringLiteral("reconnects")), 1) << run.err.toStdString();
        server.Stop();
    }
}

}  // namespace
}  // namespace qh::test
