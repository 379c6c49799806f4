// qh7421d-cli scan against qh7421d-sim as a bus of sensors: found at the
// right rate and address, through the collision of several replies, and
// nothing found on a line where nobody answers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <utility>

#include "scan_run.h"

namespace qh::test {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitPort = 3;
constexpr int kExitNoneFound = 5;

using Sensors = std::set<std::pair<int, int>>;  // address, baud

// The sensors of a --json run.
Sensors Found(const CliRun& run) {
    Sensors found;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
    EXPECT_TRUE(document.isArray()) << run.out.toStdString();
    for (const QJsonValue& value : document.array()) {
        const QJsonObject sensor = value.toObject();
        found.insert({sensor[QStringLiteral("address")].toInt(-1), sensor[QStringLiteral("baud")].toInt(-1)});
    }
    EXPECT_EQ(static_cast<qsizetype>(found.size()), document.array().size()) << "each sensor once";
    return found;
}

// The machine running the tests is shared and busy: a reply may come later
// than the default wait allows, so the tests wait longer per probe and keep
// the sweeps short. The default wait is shown by bench_scan.
CliRun Scan(const SimulatedBus& bus, QStringList args) {
    EXPECT_FALSE(bus.Device().isEmpty()) << "the simulator did not start";
    if (!args.contains(QStringLiteral("--timeout"))) {
        args << QStringLiteral("--timeout") << QStringLiteral("300");
    }
    args.prepend(bus.Device());
    args.prepend(QStringLiteral("--port"));
    args.prepend(QStringLiteral("scan"));
    return RunCli(args);
}

struct OneSensorCase {
    int baud;
    int address;
};

class OneSensor : public ::testing::TestWithParam<OneSensorCase> {};

TEST_P(OneSensor, IsFoundAtItsRateAndAddress) {
    const auto [baud, address] = GetParam();
    SimulatedBus bus({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--address"), QString::number(address)});
    const CliRun run = Scan(bus, {QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), (Sensors{{address, baud}}));
    EXPECT_EQ(run.err, QString()) << "no progress line when stderr is not a terminal";
}

INSTANTIATE_TEST_SUITE_P(Table, OneSensor,
                         ::testing::Values(OneSensorCase{4800, 1}, OneSensorCase{9600, 247}, OneSensorCase{14400, 33},
                                           OneSensorCase{19200, 200}));

// --baud and --address narrow the scan to one rate and one address.
TEST(Scan, NarrowsToOneRateAndAddress) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("14400"), QStringLiteral("--address"), QStringLiteral("4,33")});
    const CliRun found = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--baud"), QStringLiteral("14400"),
                                    QStringLiteral("--address"), QStringLiteral("33")});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_EQ(Found(found), (Sensors{{33, 14400}}));
    const CliRun none = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--baud"), QStringLiteral("9600")});
    EXPECT_EQ(none.exitCode, kExitNoneFound) << none.err.toStdString();
}

TEST(Scan, FindsThreeSensorsAtOneRateThroughTheCollision) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("1,5,9")});
    const CliRun run = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--addresses"), QStringLiteral("1-12")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), (Sensors{{1, 9600}, {5, 9600}, {9, 9600}}));
}

// Two sensors that answer the read-address request one after the other, each
// reply whole: the second is heard, and the one-by-one sweep finds both.
TEST(Scan, FindsBothSensorsThatAnswerInTurn) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("3,5"),
                      QStringLiteral("--stagger"), QStringLiteral("4")});
    const CliRun run = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--bauds"), QStringLiteral("9600"),
                                  QStringLiteral("--addresses"), QStringLiteral("1-6")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), (Sensors{{3, 9600}, {5, 9600}}));
}

// Behind an adapter that hears itself and a line with stray bytes.
TEST(Scan, FindsTheSensorThroughAnEchoAndStrayBytes) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("7"),
                      QStringLiteral("--echo"), QStringLiteral("--noise-before"), QStringLiteral("1")});
    const CliRun run = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--bauds"), QStringLiteral("4800,9600"),
                                  QStringLiteral("--addresses"), QStringLiteral("1-8")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), (Sensors{{7, 9600}}));
}

TEST(Scan, PrintsATableOfTheSensorsFound) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--address"), QStringLiteral("3,12")});
    const CliRun run = Scan(bus, {QStringLiteral("--bauds"), QStringLiteral("19200"), QStringLiteral("--addresses"),
                                  QStringLiteral("1-14")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "address    baud\n"
              "      3   19200\n"
              "     12   19200\n");
}

// Every second reply is lost: the garbled read-address reply goes out, the
// first reply of 2 is lost, 6 answers, the first of 40 is lost; asked again,
// a sensor whose reply was lost answers.
struct DropCase {
    int retries;
    std::vector<std::pair<int, int>> found;
};

class LostReplies : public ::testing::TestWithParam<DropCase> {};

TEST_P(LostReplies, AreAskedForAgainAsRetriesSays) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("2,6,40"),
                      QStringLiteral("--drop"), QStringLiteral("2")});
    const CliRun run = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--bauds"), QStringLiteral("9600"),
                                  QStringLiteral("--addresses"), QStringLiteral("1-7,40"), QStringLiteral("--retries"),
                                  QString::number(GetParam().retries)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), Sensors(GetParam().found.begin(), GetParam().found.end()));
}

INSTANTIATE_TEST_SUITE_P(Table, LostReplies,
                         ::testing::Values(DropCase{0, {{6, 9600}}}, DropCase{1, {{2, 9600}, {6, 9600}, {40, 9600}}},
                                           DropCase{3, {{2, 9600}, {6, 9600}, {40, 9600}}}));

// --full sweeps even where the read-address probe found the only sensor, and
// lists it once.
TEST(Scan, FullSweepListsEachSensorOnce) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("14400"), QStringLiteral("--address"), QStringLiteral("7")});
    const CliRun run = Scan(bus, {QStringLiteral("--json"), QStringLiteral("--full"), QStringLiteral("--bauds"),
                                  QStringLiteral("9600,14400"), QStringLiteral("--addresses"), QStringLiteral("1-8")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Found(run), (Sensors{{7, 14400}}));
}

struct EmptyCase {
    const char* what;
    QStringList scanArgs;
};

class EmptyLine : public ::testing::TestWithParam<EmptyCase> {};

// The sensor listens at 2400 only, a rate not scanned.
TEST_P(EmptyLine, EndsWithNoneFound) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("2400")});
    const CliRun run = Scan(bus, GetParam().scanArgs);
    EXPECT_EQ(run.exitCode, kExitNoneFound) << run.err.toStdString();
    if (GetParam().scanArgs.contains(QStringLiteral("--json"))) {
        EXPECT_EQ(run.out, QStringLiteral("[]\n"));
    } else {
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.contains(QStringLiteral("no sensor found"))) << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyLine,
    ::testing::Values(EmptyCase{"table", {}}, EmptyCase{"json", {QStringLiteral("--json")}},
                      EmptyCase{"full", {QStringLiteral("--full"), QStringLiteral("--addresses"), QStringLiteral("1-3")}}),
    [](const auto& info) { return std::string(info.param.what); });

// A terminal for the program's stdout and stderr, read on our side until it ends.
QByteArray RunOnATerminal(const QStringList& args) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess cli;
    cli.setStandardOutputFile(terminal);
    cli.setStandardErrorFile(terminal);
    cli.start(CliProgram(), args);
    QByteArray shown;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
    };
    for (int waited = 0; waited < 60000 && !cli.waitForFinished(20); waited += 20) drain();
    drain();
    ::close(master);
    return shown;
}

TEST(Scan, DrawsAProgressLineOnATerminalAndWipesIt) {
    SimulatedBus bus({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--address"), QStringLiteral("3,12")});
    const QByteArray shown = RunOnATerminal({QStringLiteral("scan"), QStringLiteral("--port"), bus.Device(), QStringLiteral("--bauds"),
                                             QStringLiteral("9600,19200"), QStringLiteral("--addresses"), QStringLiteral("1-14"),
                                             QStringLiteral("--timeout"), QStringLiteral("300")});
    EXPECT_TRUE(shown.contains("\r[")) << shown.toStdString();
    for (const char* part : {"   9600 baud  read-address  found 0", "  19200 baud  address  13  found 2", " s left"}) {
        EXPECT_TRUE(shown.contains(part)) << part << " in " << shown.toStdString();
    }
    // The last line drawn is wiped before the table, which the terminal shows
    // with CR LF line ends.
    EXPECT_TRUE(shown.endsWith("\r\x1b[Kaddress    baud\r\n      3   19200\r\n     12   19200\r\n")) << shown.toStdString();
}

TEST(Scan, RefusesAMissingPort) {
    const CliRun run = RunCli({QStringLiteral("scan"), QStringLiteral("--port"), QStringLiteral("/dev/no-such-port")});
    EXPECT_EQ(run.exitCode, kExitPort);
    EXPECT_TRUE(run.err.contains(QStringLiteral("/dev/no-such-port"))) << run.err.toStdString();
}

class BadCommandLine : public ::testing::TestWithParam<QStringList> {};

TEST_P(BadCommandLine, IsAUsageError) {
    QStringList args{QStringLiteral("scan"), QStringLiteral("--port"), QStringLiteral("/dev/null")};
    args += GetParam();
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err.toStdString();
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_EQ(run.out, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLine,
    ::testing::Values(QStringList{QStringLiteral("--bauds"), QStringLiteral("")},
                      QStringList{QStringLiteral("--bauds"), QStringLiteral("9600,9600")},
                      QStringList{QStringLiteral("--addresses"), QStringLiteral("0-10")},
                      QStringList{QStringLiteral("--addresses"), QStringLiteral("30-20")},
                      QStringList{QStringLiteral("--timeout"), QStringLiteral("0")},
                      QStringList{QStringLiteral("--timeout"), QStringLiteral("soon")},
                      QStringList{QStringLiteral("--retries"), QStringLiteral("-1")},
                      QStringList{QStringLiteral("--retries"), QStringLiteral("99999999999")},
                      QStringList{QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--bauds"), QStringLiteral("4800")},
                      QStringList{QStringLiteral("--address"), QStringLiteral("250")},
                      QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("--bauds")},
                      QStringList{QStringLiteral("extra")}),
    [](const auto& info) {
        std::string name = std::to_string(info.index) + "_" + info.param.join(QLatin1Char('_')).toStdString();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Scan, HelpStatesTheTurnaroundAllowance) {
    const CliRun run = RunCli({QStringLiteral("scan"), QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text : {"--bauds", "--addresses", "--timeout", "--retries", "--full", "--json", "15 ms", "24 ms at 9600"}) {
        EXPECT_TRUE(run.out.contains(QLatin1String(text))) << text;
    }
}

}  // namespace
}  // namespace qh::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
