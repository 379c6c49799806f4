// qh7421d-cli through a serial device server (ser2net) in front of the
// simulated sensor: every command, a poll through an outage of the server,
// and hosts that refuse or never answer.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "tests/cli/cli_run.h"
#include "tests/cli/two_roads.h"
#include "tests/net/ser2net_process.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

class ThroughSer2net : public ::testing::Test {
protected:
    void Serve(const std::vector<std::string>& simArgs, Ser2net::Accepter accepter = Ser2net::Accepter::Tcp) {
        std::string simError;
        ASSERT_TRUE(sim_.Start(simArgs, simError)) << simError;
        QString error;
        ASSERT_TRUE(server_.Start(Device(), accepter, error)) << error.toStdString();
    }
    QString Device() const { return QString::fromStdString(sim_.DevicePath()); }
    QString Csv() const { return folder_.filePath(QStringLiteral("log.csv")); }
    QList<QByteArray> Rows() const {
        QList<QByteArray> rows;
        for (const QByteArray& line : ReadFile(Csv()).split('\n'))
            if (line.contains("Z,")) rows << line;
        return rows;
    }
    static qsizetype CountOf(const QList<QByteArray>& rows, const QByteArray& outcome) {
        qsizetype n = 0;
        for (const QByteArray& row : rows) n += row.split(',').value(6) == outcome;
        return n;
    }
    // Waits until the log has a row that `done` accepts (in order), or the bound.
    bool WaitForRows(const std::function<bool(const QList<QByteArray>&)>& done, int boundMs = 60000) {
        const QDeadlineTimer deadline(boundMs);
        while (!done(Rows())) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(20);
        }
        return true;
    }

    sim::test::SimProcess sim_;
    Ser2net server_;
    QTemporaryDir folder_;
};

TEST_F(ThroughSer2net, ReadGivesTheReadingAndNamesTheLine) {
    Serve({"--fixed"});
    const CliRun run = RunCli({"read", "--port", server_.Url(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << server_.Log().toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"port\":\"%1\"").arg(server_.Url()))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"temperature\":25.30,\"humidity\":45.00")) << run.out.toStdString();
}

QString MaskedRoundTrip(QString out) {
    static const QRegularExpression kRoundTrip(QStringLiteral("\"round_trip_ms\":[0-9.]+"));
    return out.replace(kRoundTrip, QStringLiteral("\"round_trip_ms\":_"));
}

// A plain read over tcp:// or rfc2217:// is the program's own, without Qt:
// its copy without the commands reads as the commands do, to the byte.
class PlainRoadThroughSer2net : public ThroughSer2net, public ::testing::WithParamInterface<Ser2net::Accepter> {};

TEST_P(PlainRoadThroughSer2net, AReadNeedsNoCommandsAndEndsAsTheyDo) {
    Serve({"--fixed"}, GetParam());
    const Alone alone;
    for (const QStringList& extra : {QStringList{"--json"}, QStringList{}, QStringList{"--retries", "2", "--timeout", "800"}}) {
        const QStringList args = QStringList{"read", "--port", server_.Url(), "--baud", "9600"} + extra;
        const CliRun own = alone.Run(args);
        const CliRun commands = RunCli(args, CommandsRoad());
        ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
        EXPECT_EQ(commands.exitCode, 0) << commands.err.toStdString();
        EXPECT_EQ(MaskedRoundTrip(own.out).toStdString(), MaskedRoundTrip(commands.out).toStdString());
        EXPECT_EQ(own.err.toStdString(), commands.err.toStdString());
    }
    // Nobody at that address: the same words and code on both roads.
    const QStringList silent{"read", "--port", server_.Url(), "--baud", "9600", "--address", "9", "--timeout", "200"};
    const CliRun own = alone.Run(silent);
    const CliRun commands = RunCli(silent, CommandsRoad());
    EXPECT_EQ(own.exitCode, 1) << own.err.toStdString();
    EXPECT_EQ(own.exitCode, commands.exitCode);
    EXPECT_EQ(own.err.toStdString(), commands.err.toStdString());
}

TEST_F(ThroughSer2net, AddressSetThenTheNewAddressAnswers) {
    Serve({"--fixed"});
    const CliRun set = RunCli({"address", "set", "7", "--port", server_.Url()});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_TRUE(set.out.contains("now answers at address 7")) << set.out.toStdString();
    const CliRun get = RunCli({"address", "get", "--port", server_.Url()});
    EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_EQ(get.out.trimmed(), QStringLiteral("7"));
    EXPECT_EQ(RunCli({"read", "--port", server_.Url(), "--address", "7"}).exitCode, 0);
}

TEST_F(ThroughSer2net, ScanFindsTheSensorsAtTheServersRate) {
    Serve({"--address", "1,5", "--fixed"});
    const CliRun run = RunCli({"scan", "--port", server_.Url(), "--bauds", "9600", "--addresses", "1-6", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("[{\"address\":1,\"baud\":9600},{\"address\":5,\"baud\":9600}]"));
}

// Over RFC 2217 the tool sets the remote port's rate: a sensor that hears
// only 19200 baud is found there, behind a server configured for 9600.
TEST_F(ThroughSer2net, ScanOverRfc2217FindsTheSensorsRate) {
    Serve({"--address", "3", "--baud", "19200", "--fixed"}, Ser2net::Accepter::Rfc2217);
    const CliRun run = RunCli({"scan", "--port", server_.Url(), "--bauds", "9600,4800,19200,14400", "--addresses", "1-5", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << server_.Log().toStdString();
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("[{\"address\":3,\"baud\":19200}]"));
    const CliRun read = RunCli({"read", "--port", server_.Url(), "--baud", "19200", "--address", "3"});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("temperature 25.30")) << read.out.toStdString();
    EXPECT_EQ(RunCli({"read", "--port", server_.Url(), "--baud", "9600", "--address", "3", "--timeout", "300"}).exitCode, 1);
}

TEST_F(ThroughSer2net, PollLogsEveryPollAnswered) {
    Serve({"--fixed"});
    const CliRun run = RunCli({"poll", "--port", server_.Url(), "--interval", "100", "--count", "20", "--csv", Csv()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> rows = Rows();
    EXPECT_EQ(rows.size(), 20);
    EXPECT_GE(CountOf(rows, "answered"), 19);  // one may be late on a loaded machine
    EXPECT_TRUE(run.err.contains("reconnects: 0")) << run.err.toStdString();
    EXPECT_TRUE(OnlyWholeRows(ReadFile(Csv())));
}

// ser2net goes away for a while and comes back: the run goes on, the polls
// of the outage are lost as port errors, later polls are answered again.
TEST_F(ThroughSer2net, PollRidesOutAnOutageOfTheServer) {
    Serve({"--fixed"});
    QProcess poll;
    StartCli(poll, {"poll", "--port", server_.Url(), "--interval", "100", "--count", "150", "--csv", Csv()});
    ASSERT_TRUE(WaitForRows([](const QList<QByteArray>& rows) { return CountOf(rows, "answered") >= 5; }));
    server_.Stop();
    // Some seconds without the server: at least 20 polls found no line.
    ASSERT_TRUE(WaitForRows([](const QList<QByteArray>& rows) { return CountOf(rows, "port_error") >= 20; }));
    QString error;
    ASSERT_TRUE(server_.Start(Device(), Ser2net::Accepter::Tcp, error)) << error.toStdString();
    ASSERT_TRUE(poll.waitForFinished(60000)) << "the poll hangs";
    const QString err = QString::fromUtf8(poll.readAllStandardError());
    EXPECT_EQ(poll.exitCode(), 0) << err.toStdString();

    const QList<QByteArray> rows = Rows();
    EXPECT_EQ(rows.size(), 150);
    EXPECT_TRUE(OnlyWholeRows(ReadFile(Csv())));
    qsizetype lastError = -1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].split(',').value(6) == "port_error") lastError = i;
    ASSERT_GE(lastError, 0);
    EXPECT_GE(CountOf(rows.mid(lastError + 1), "answered"), 1) << "nothing answered after the outage";
    EXPECT_TRUE(err.contains(QStringLiteral("port_error %1").arg(CountOf(rows, "port_error")))) << err.toStdString();
    EXPECT_TRUE(err.contains("reconnects: 1")) << err.toStdString();
}

// Each piped line of a poll with its time and round trip masked, and the
// summary with its round trips.
QString MaskedPoll(QString text) {
    static const QRegularExpression kTime(QStringLiteral("^[0-9T:.Z-]+ "), QRegularExpression::MultilineOption);
    static const QRegularExpression kMs(QStringLiteral("[0-9]+\\.[0-9]+"));
    return text.replace(kTime, QStringLiteral("TIME ")).replace(kMs, QStringLiteral("_"));
}

// A console poll over a network line is the program's own, without Qt: its
// copy without the commands polls as the commands do.
TEST_P(PlainRoadThroughSer2net, APollNeedsNoCommandsAndEndsAsTheyDo) {
    Serve({"--fixed"}, GetParam());
    const Alone alone;
    const QStringList args{"poll", "--port", server_.Url(), "--baud", "9600", "--interval", "200", "--count", "5"};
    const CliRun own = alone.Run(args);
    const CliRun commands = RunCli(args, CommandsRoad());
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(commands.exitCode, 0) << commands.err.toStdString();
    EXPECT_EQ(own.out.count(QStringLiteral(" answered ")), 5) << own.out.toStdString();
    EXPECT_EQ(MaskedPoll(own.out).toStdString(), MaskedPoll(commands.out).toStdString());
    EXPECT_EQ(MaskedPoll(own.err).toStdString(), MaskedPoll(commands.err).toStdString());
    EXPECT_TRUE(own.err.contains("reconnects: 0")) << own.err.toStdString();
}

// The same outage as above on the plain road: the polls of the outage are
// port errors, the line is connected again beside the schedule.
TEST_P(PlainRoadThroughSer2net, APollRidesOutAnOutageOfTheServer) {
    Serve({"--fixed"}, GetParam());
    const Alone alone;
    QProcess poll;
    StartCli(poll, {"poll", "--port", server_.Url(), "--baud", "9600", "--interval", "100", "--count", "150"}, alone.Setup());
    QByteArray out;
    const auto linesWith = [&](const char* outcome) {
        out += poll.readAllStandardOutput();
        return out.count(QByteArray(" ") + outcome + " ");
    };
    const auto waitFor = [&](const char* outcome, qsizetype count) {
        const QDeadlineTimer deadline(60000);
        while (linesWith(outcome) < count && !deadline.hasExpired()) poll.waitForReadyRead(100);
        return linesWith(outcome) >= count;
    };
    ASSERT_TRUE(waitFor("answered", 5)) << out.toStdString();
    server_.Stop();
    ASSERT_TRUE(waitFor("port_error", 20)) << out.toStdString();
    QString error;
    ASSERT_TRUE(server_.Start(Device(), GetParam(), error)) << error.toStdString();
    ASSERT_TRUE(poll.waitForFinished(60000)) << "the poll hangs";
    out += poll.readAllStandardOutput();
    const QString err = QString::fromUtf8(poll.readAllStandardError());
    EXPECT_EQ(poll.exitCode(), 0) << err.toStdString();

    const QList<QByteArray> lines = out.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 150);
    qsizetype lastError = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(" port_error ")) lastError = i;
    ASSERT_GE(lastError, 0);
    qsizetype answeredAfter = 0;
    for (const QByteArray& line : lines.mid(lastError + 1)) answeredAfter += line.contains(" answered ");
    EXPECT_GE(answeredAfter, 1) << "nothing answered after the outage";
    EXPECT_TRUE(err.contains(QStringLiteral("port_error %1").arg(out.count(" port_error ")))) << err.toStdString();
    EXPECT_TRUE(err.contains("reconnects: 1")) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, PlainRoadThroughSer2net,
                         ::testing::Values(Ser2net::Accepter::Tcp, Ser2net::Accepter::Rfc2217),
                         [](const auto& info) { return info.param == Ser2net::Accepter::Tcp ? "Tcp" : "Rfc2217"; });

struct StartFailure {
    const char* what;
    std::function<QString()> url;
    const char* message;
};

// A host that refuses or never answers is a port error at once (exit code 3).
TEST(NetLineStart, RefusedAndSilentHostsAreClearPortErrors) {
    SilentListener silent;
    const quint16 closed = ClosedPort();
    const StartFailure cases[] = {
        {"refused", [&] { return QStringLiteral("tcp://127.0.0.1:%1").arg(closed); }, "refused"},
        {"silent", [&] { return QStringLiteral("tcp://127.0.0.1:%1").arg(silent.Port()); }, "no answer within 500 ms"},
        {"unknown host", [] { return QStringLiteral("tcp://no-such-host.invalid:2000"); }, "cannot open tcp://no-such-host.invalid:2000"},
    };
    for (const StartFailure& c : cases) {
        const QString url = c.url();
        for (const QStringList& command : {QStringList{"read"}, QStringList{"poll", "--count", "3"}, QStringList{"scan", "--bauds", "9600"}}) {
            const CliRun run = RunCli(command + QStringList{"--port", url, "--timeout", "500"});
            EXPECT_EQ(run.exitCode, 3) << c.what << " " << command.front().toStdString() << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("cannot open %1").arg(url))) << c.what << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String(c.message), Qt::CaseInsensitive)) << c.what << ": " << run.err.toStdString();
        }
    }
}

// A host that never answers: the plain road words it as the commands do; one
// that refuses is left to the commands, before anything is sent.
TEST(NetLineStart, APlainReadOfASilentOrRefusingHostEndsAsTheCommandsDo) {
    SilentListener silent;
    const quint16 closed = ClosedPort();
    const Alone alone;
    for (const QString& url : {QStringLiteral("tcp://127.0.0.1:%1").arg(silent.Port()), QStringLiteral("tcp://127.0.0.1:%1").arg(closed)}) {
        const QStringList args{"read", "--port", url, "--baud", "9600", "--timeout", "500"};
        const CliRun front = RunCli(args);
        const CliRun commands = RunCli(args, CommandsRoad());
        EXPECT_EQ(front.exitCode, 3) << front.err.toStdString();
        EXPECT_EQ(front.err.toStdString(), commands.err.toStdString());
        const CliRun own = alone.Run(args);
        if (url.endsWith(QString::number(silent.Port())))
            EXPECT_EQ(own.err.toStdString(), commands.err.toStdString());
        else
            EXPECT_TRUE(own.err.contains("its commands cannot be loaded")) << own.err.toStdString();
    }
}

TEST(NetLineStart, MalformedLinesAreUsageErrors) {
    for (const char* url : {"tcp://user:pw@127.0.0.1:2000", "tcp://127.0.0.1", "tcp://127.0.0.1:70000", "udp://127.0.0.1:2000"}) {
        const CliRun run = RunCli({"read", "--port", url});
        EXPECT_EQ(run.exitCode, 2) << url << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("tcp://HOST:PORT")) << url << ": " << run.err.toStdString();
    }
}

}  // namespace
}  // namespace qh::test
