// qh7421d-cli read and address against the simulated sensor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/support/cli_copy.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {


// A timeout that a busy machine does not run into, for runs that must answer.
const QStringList kPatient{"--timeout", "3000"};

// One row of the table: what the simulator is started with, what is added to the read command, and
// what must be printed.
struct ReadCase {
    const char* name;
    std::vector<std::string> sim;
    QStringList cli;
    // %PORT% and %RTT% stand for values known only at run time; the test fills them in before
    // comparing.
    QString out;  // the whole of stdout
};

// Raw registers are hundredths: 2530 is 25.30. The corrections are added to that, 25.30 - 0.5 =
// 24.80 and 45.00 + 2 = 47.00, but a negative temperature is left uncorrected. Three pieces with
// gaps of 60 ms take at least 120 ms, longer than the timeout of 100, and must still be read,
// because no single gap exceeds it. An invalid humidity shows as a word in the text and as 0 with
// its own flag in the JSON.
const ReadCase kReadCases[] = {
    {"plain", {"--fixed"}, {}, "temperature 25.30 °C  humidity 45.00 %\n"},
    {"negative_temperature", {"--temp", "-2.00"}, {}, "temperature -2.00 °C  humidity 45.00 %\n"},
    {"invalid_humidity", {"--fixed", "--invalid", "1"}, {}, "temperature 25.30 °C  humidity invalid\n"},
    {"corrections", {"--fixed"}, {"--temp-offset", "-0.5", "--hum-offset", "2"}, "temperature 24.80 °C  humidity 47.00 %\n"},
    {"negative_not_corrected", {"--temp", "-2.00"}, {"--temp-offset", "1"}, "temperature -2.00 °C  humidity 45.00 %\n"},
    {"one_register", {"--fixed"}, {"--length", "1"}, "temperature 25.30 °C  humidity -\n"},
    // Start 1 reads the humidity register into the first read-out, as the window does.
    {"start_one", {"--fixed"}, {"--start", "1", "--length", "1"}, "temperature 45.00 °C  humidity -\n"},
    {"other_address", {"--fixed", "--address", "17"}, {"--address", "17"}, "temperature 25.30 °C  humidity 45.00 %\n"},
    {"pieces_slower_than_the_timeout", {"--fixed", "--pieces", "3", "--gap", "60"}, {"--timeout", "100"},
     "temperature 25.30 °C  humidity 45.00 %\n"},
    {"json", {"--fixed", "--invalid", "1"}, {"--json"},
     "{\"device\":1,\"port\":\"%PORT%\",\"baud\":9600,\"registers\":[2530,65535],\"temperature\":25.30,\"humidity\":0,"
     "\"temperature_valid\":true,\"humidity_valid\":false,\"round_trip_ms\":%RTT%}\n"},
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, PrintsTheReadingsAsTheWindowShowsThem) {
    const ReadCase& c = GetParam();
    Sim sim(c.sim);
    ASSERT_TRUE(sim.started);
    // A case about timing keeps the timeout it names; the others get the long one, so that a slow
    // machine cannot fail them.
    const QStringList patience = c.cli.contains("--timeout") ? QStringList() : kPatient;
    const CliRun run = RunCli(QStringList{"read", "--port", sim.Path()} + c.cli + patience);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString expected = c.out;
    expected.replace("%PORT%", sim.Path());
    if (expected.contains("%RTT%")) {
        // The key with its quotes and colon is 16 characters long, so the number starts at + 16
        // and runs to the closing brace.
        const qsizetype at = run.out.indexOf("\"round_trip_ms\":");
        const QString rtt = run.out.mid(at + 16).section('}', 0, 0);
        // Text that is not a number converts to 0.0 and fails here, so a missing or malformed
        // value is not accepted.
        EXPECT_GT(rtt.toDouble(), 0.0) << run.out.toStdString();
        // The measured value is copied into the expected text, which allows the whole output to be
        // compared exactly.
        expected.replace("%RTT%", rtt);
    }
    EXPECT_EQ(run.out, expected);
}

// The names become parts of the test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sim, ReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `message` is a part of stderr, not the whole of it.
struct FailureCase {
    const char* name;
    std::vector<std::string> sim;
    QStringList cli;
    int exitCode;
    QString message;
};

// A read from register 1 without --length asks for two registers and runs past the last one, hence
// the exception; with length 1 the same start succeeds in the table above. Attempts are the
// retries plus one: --retries 2 gives 3. In "cut_short" the second of two pieces comes 400 ms
// late, so the reply counts as ended after the 5 bytes of the first.
const FailureCase kFailureCases[] = {
    {"exception", {"--fixed"}, {"--start", "1", "--timeout", "3000"}, 1, "exception 02 (illegal data address)"},
    {"bad_crc", {"--fixed", "--bad-crc", "1"}, {"--retries", "2", "--timeout", "3000"}, 1, "bad_crc: the reply's CRC does not match (3 attempts"},
    {"nobody_at_the_address", {"--fixed"}, {"--address", "9", "--timeout", "60"}, 1,
     "timeout: no reply from device 9 within 60 ms (1 attempt)"},
    {"dropped", {"--fixed", "--drop", "1"}, {"--retries", "1"}, 1, "timeout: no reply from device 1 within 118 ms (2 attempts)"},
    {"cut_short", {"--fixed", "--pieces", "2", "--gap", "400"}, {}, 1, "short_reply: the reply stopped after 5 bytes"},
};

class ReadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailures, NameTheOutcome) {
    const FailureCase& c = GetParam();
    Sim sim(c.sim);
    ASSERT_TRUE(sim.started);
    const CliRun run = RunCli(QStringList{"read", "--port", sim.Path()} + c.cli);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    // Without --json a failed read leaves stdout empty, so a script cannot take an error for a
    // reading.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sim, ReadFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script reading stdout learns the outcome of a failed --json read too,
// on both roads (--baud settles the line on the command line).
TEST(ReadJson, AFailedReadPrintsItsOutcomeAsWellAsItsMessage) {
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    // The empty list leaves the rate to the program; the other gives it on the command line.
    for (const QStringList& road : {QStringList{}, QStringList{"--baud", "9600"}}) {
        const CliRun run = RunCli(QStringList{"read", "--port", sim.Path(), "--json", "--address", "9", "--timeout", "60"} + road);
        const QString message = "timeout: no reply from device 9 within 60 ms (1 attempt)";
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("qh7421d-cli scan finds both")) << run.err.toStdString();  // silence's usual cause
        // The start and the end of the object are checked, not what lies between, so the message
        // may go on after the attempts.
        EXPECT_TRUE(run.out.startsWith("{\"device\":9,\"port\":\"" + sim.Path() +
                                       "\",\"baud\":9600,\"outcome\":\"timeout\",\"error\":\"" + message))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.endsWith("\"}\n")) << run.out.toStdString();
    }
    // A port that cannot be opened is reported in the same form, with device 1 and 9600 as the
    // values in force when none are given.
    const CliRun missing = RunCli({"read", "--port", "/dev/qh7421d-no-such-port", "--json"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.startsWith("{\"device\":1,\"port\":\"/dev/qh7421d-no-such-port\",\"baud\":9600,\"outcome\":\"port_error\","))
        << missing.out.toStdString();
    EXPECT_FALSE(missing.err.isEmpty());
}

TEST(Retries, ABadReplyIsAskedAgain) {
    Sim sim({"--fixed", "--bad-crc", "2"});  // replies 2, 4, 6 ... corrupt
    ASSERT_TRUE(sim.started);
    // Each call starts the program anew, but the simulator goes on counting its replies, so these
    // reads work only in this order.
    const QStringList read = QStringList{"read", "--port", sim.Path()} + kPatient;
    EXPECT_EQ(RunCli(read).exitCode, 0);                            // reply 1
    EXPECT_EQ(RunCli(read).exitCode, 1);                            // reply 2
    EXPECT_EQ(RunCli(read).exitCode, 0);                            // reply 3
    EXPECT_EQ(RunCli(read + QStringList{"--retries", "1"}).exitCode, 0);  // replies 4 and 5
}

TEST(Address, SetThenReadAtTheNewAddress) {
    // The sensor starts at 3 and not at 1, so that finding it takes more than asking the default
    // address.
    Sim sim({"--fixed", "--address", "3"});
    ASSERT_TRUE(sim.started);
    const QStringList port = QStringList{"--port", sim.Path()} + kPatient;

    // get is not told the address; it has to find out from the line.
    const CliRun get = RunCli(QStringList{"address", "get"} + port);
    EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_EQ(get.out, "3\n");

    const CliRun set = RunCli(QStringList{"address", "set", "249", "--address", "3"} + port);
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    // The message carries readings, so the sensor must have been read at its new address, not
    // merely told to move.
    EXPECT_EQ(set.out, "device 3 now answers at address 249 (temperature 25.30, humidity 45.00)\n");

    EXPECT_EQ(RunCli(QStringList{"address", "get"} + port).out, "249\n");
    EXPECT_EQ(RunCli(QStringList{"read", "--address", "249"} + port).exitCode, 0);
    // Silence is what is expected at the old address, so a short timeout is used in place of the
    // patient one.
    EXPECT_EQ(RunCli(QStringList{"read", "--address", "3", "--port", sim.Path(), "--timeout", "60"}).exitCode, 1);
}

// Through an adapter that hears itself, and with stray bytes before the reply.
TEST(Address, GetAndSetThroughAnEchoingAdapter) {
    // The program's own request comes back to it first, followed by a stray byte, and the reply
    // must be found behind both.
    Sim sim({"--fixed", "--address", "3", "--echo", "--noise-before", "1"});
    ASSERT_TRUE(sim.started);
    const QStringList port = QStringList{"--port", sim.Path()} + kPatient;
    const CliRun get = RunCli(QStringList{"address", "get"} + port);
    EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_EQ(get.out, "3\n");
    // An echo of the request must not pass for the sensor's confirmation. The get that follows
    // shows that the address really changed.
    const CliRun set = RunCli(QStringList{"address", "set", "8", "--address", "3"} + port);
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(RunCli(QStringList{"address", "get"} + port).out, "8\n");
}

// Two sensors that both answer, one after the other: neither is taken for
// the only one.
TEST(Address, GetOnALineWithTwoSensorsNamesBoth) {
    // The replies are staggered so that they arrive one after the other instead of running into
    // each other.
    Sim sim({"--fixed", "--address", "3,5", "--stagger", "4"});
    ASSERT_TRUE(sim.started);
    const CliRun get = RunCli(QStringList{"address", "get", "--port", sim.Path()} + kPatient);
    // Stdout stays empty here: a script must not be handed one of two addresses as if it were the
    // only one.
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_TRUE(get.out.isEmpty()) << get.out.toStdString();
    EXPECT_TRUE(get.err.contains("several devices answered (3, 5)")) << get.err.toStdString();
}

TEST(Address, ASetThatIsNotConfirmedFails) {
    // Every reply dropped: neither the change nor the confirming read answers.
    Sim sim({"--fixed", "--drop", "1"});
    ASSERT_TRUE(sim.started);
    // The timeout is short because every wait runs to its end.
    const CliRun run = RunCli({"address", "set", "5", "--port", sim.Path(), "--timeout", "60"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("address 5 was not confirmed")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// A copy of the program in a folder of its own, for comm.set and ports/.
class ProgramFolder : public ::testing::Test {
protected:
    // The copy looks for comm.set and ports/ beside itself, so the tests neither read nor change
    // those of the built program.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        program_ = CopyCliInto(folder_.path());
    }
    CliRun Run(const QStringList& args) {
        CliSetup setup;
        setup.program = program_;
        return RunCli(args, setup);
    }
    // Opening for writing empties the file, so old settings do not linger. `file` is closed on
    // return, which puts the bytes on disk before the program is run.
    void WriteCommSet(const QByteArray& bytes) {
        QFile file(folder_.filePath("comm.set"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir folder_;
    QString program_;
};

TEST_F(ProgramFolder, ThePortSavedByTheWindowIsUsed) {
    // The link gives the simulator's line the name COM4 in the copy's own ports/ folder.
    Sim sim({"--fixed", "--link", folder_.filePath("ports/COM4").toStdString()});
    ASSERT_TRUE(sim.started);
    WriteCommSet("4,0\r\n");  // a rate of 0 stands for 9600
    const CliRun run = Run(QStringList{"read", "--json"} + kPatient);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The output names the port as it was saved, not the path behind the link, and the rate after
    // 0 was replaced.
    EXPECT_TRUE(run.out.contains("\"port\":\"COM4\",\"baud\":9600")) << run.out.toStdString();

    // --port COMn goes through ports/ the same way.
    EXPECT_EQ(Run(QStringList{"read", "--port", "COM4", "--baud", "19200"} + kPatient).exitCode, 0);
}

// A hand-made link whose URL names no line fails as opening the port would,
// on every command that takes a port, named or saved.
TEST_F(ProgramFolder, ALinkNamingNoLineIsAPortFailure) {
    ASSERT_TRUE(QDir().mkpath(folder_.filePath("ports")));
    // A symbolic link may hold any text as its target, so the URL is stored as it stands and
    // nothing needs to exist there.
    ASSERT_TRUE(QFile::link("tcp://host", folder_.filePath("ports/COM4")));
    // The second command below names no port and takes COM4 from here; the others name it
    // themselves.
    WriteCommSet("4,9600\r\n");
    const QStringList commandLines[] = {
        {"read", "--port", "COM4", "--baud", "9600"},
        {"read"},
        {"poll", "--port", "COM4", "--count", "1"},
        {"scan", "--port", "COM4"},
        {"address", "get", "--port", "COM4"},
    };
    for (const QStringList& args : commandLines) {
        const CliRun run = Run(args);
        // All commands must end with 3, the code for a port failure, and not with the 2 of a wrong
        // command line.
        EXPECT_EQ(run.exitCode, 3) << args.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(": cannot open tcp://host: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("the port is missing")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

TEST_F(ProgramFolder, WithoutAPortTheMessageSaysHowToChooseOne) {
    // The second case holds a port but no rate, which counts as not holding the settings. In the
    // last two the line can be read but the port number lies outside 1 to 16.
    struct Case {
        QByteArray commSet;  // empty: no file
        const char* reason;
    } cases[] = {
        {"", "missing or does not hold"},
        {"3\r\n", "missing or does not hold"},
        {"20,9600\r\n", "names port 20, outside COM1 to COM16"},
        {"-3,9600\r\n", "names port -3"},
    };
    for (const Case& c : cases) {
        // The file of the case before is removed first, since the case without a file would
        // otherwise find it.
        QFile::remove(folder_.filePath("comm.set"));
        if (!c.commSet.isEmpty()) WriteCommSet(c.commSet);
        const CliRun run = Run({"read"});
        // No port chosen is a matter of usage and ends with 2; no port has failed yet.
        EXPECT_EQ(run.exitCode, 2) << c.commSet.toStdString();
        EXPECT_TRUE(run.err.contains("no port chosen: give --port COMn or --port PATH")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    }
}

TEST(PortTrouble, AHeldPortIsBusyAndAMissingOneMissing) {
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    {
        // QSerialPort opens a port for exclusive use, so the program finds it taken until `holder`
        // goes out of scope at the end of this block.
        QSerialPort holder(sim.Path());
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
        const CliRun held = RunCli({"read", "--port", sim.Path()});
        EXPECT_EQ(held.exitCode, 3);
        EXPECT_TRUE(held.err.contains("cannot open " + sim.Path() + ": busy")) << held.err.toStdString();
    }
    // Released: the same port now reads.
    EXPECT_EQ(RunCli(QStringList{"read", "--port", sim.Path()} + kPatient).exitCode, 0);

    const CliRun missing = RunCli({"read", "--port", "/dev/qh-no-such-port"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.contains("cannot open /dev/qh-no-such-port: missing")) << missing.err.toStdString();
}

// A pseudo-terminal has no RS-485 mode: every command that opens the line
// says so and lets the port go; a line behind the network is the server's.
TEST(PortTrouble, RS485ModeWhereTheDriverHasNoneIsRefused) {
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    // The text begins at the colon, so each case can put the name of its own command in front.
    const QString noMode = QStringLiteral(
        ": cannot open %1: the driver offers no RS-485 mode (Inappropriate ioctl for device); wire the adapter's own "
        "direction control, or leave out --rs485\n").arg(sim.Path());
    // For the JSON case, mid(2) takes off the ": " and chopped(1) the final newline, which leaves
    // the bare message. The tcp case ends with 2, as the option does not suit that kind of port,
    // while the local ones fail with 3 when the mode is asked of the driver.
    const struct {
        QStringList args;
        int exitCode;
        QString err;
        // The default lets the cases that expect nothing on stdout leave this field out.
        QString out = {};  // a failed --json read says so on stdout too
    } cases[] = {
        {{"read", "--port", sim.Path(), "--rs485"}, 3, "qh7421d-cli read" + noMode},
        {{"read", "--port", sim.Path(), "--rs485", "--json", "--retries", "1"}, 3, "qh7421d-cli read" + noMode,
         "{\"device\":1,\"port\":\"" + sim.Path() + "\",\"baud\":9600,\"outcome\":\"port_error\",\"error\":\"" +
             noMode.mid(2).chopped(1) + "\"}\n"},
        {{"poll", "--port", sim.Path(), "--rs485", "--count", "1", "--address", "1,2"}, 3, "qh7421d-cli poll" + noMode},
        {{"scan", "--port", sim.Path(), "--rs485"}, 3, "qh7421d-cli scan" + noMode},
        {{"address", "get", "--port", sim.Path(), "--rs485"}, 3, "qh7421d-cli address" + noMode},
        {{"read", "--port", "tcp://127.0.0.1:1", "--rs485"}, 2,
         "qh7421d-cli read: --rs485 is for a local serial port; on tcp://127.0.0.1:1 the device server drives the "
         "transceiver\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.args + QStringList{"--baud", "9600"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // The whole of stderr is compared, so a second message, or one repeated for a retry or a
        // further device, would fail.
        EXPECT_EQ(run.err.toStdString(), c.err.toStdString());
        EXPECT_EQ(run.out, c.out) << c.args.join(' ').toStdString();
    }
    // After all those refusals a plain read must still get the port: none of them may have kept
    // it.
    EXPECT_EQ(RunCli(QStringList{"read", "--port", sim.Path(), "--baud", "9600"} + kPatient).exitCode, 0);
}

TEST(PortTrouble, APortWithoutPermissionNamesTheFix) {
    // Only root may change to another user, which the child does below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    Sim sim({"--fixed"});
    ASSERT_TRUE(sim.started);
    // With 0600 the device is open to its owner alone, and the user taken on below is not the
    // owner.
    ASSERT_EQ(::chmod(sim.Path().toLocal8Bit().constData(), 0600), 0);
    // The other user must be able to reach the program itself; otherwise its start would fail
    // before the port is tried.
    const CopiesForAnyone copies;
    if (const QString why = copies.Unreachable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    CliSetup setup;
    setup.program = copies.Cli();
    // The group is changed first, because after giving up root the process could no longer do so.
    // 99 marks a failed change, which the test tells from the program's own exit codes and skips.
    setup.inChild = [] {
        // nobody: no access to a root-owned 0600 device.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    };
    const CliRun run = RunCli({"read", "--port", sim.Path()}, setup);
    if (run.exitCode == 99) GTEST_SKIP() << "cannot switch to user nobody";
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("permission denied")) << run.err.toStdString();
    // The message must name the group that usually grants access to serial ports.
    EXPECT_TRUE(run.err.contains("dialout")) << run.err.toStdString();
}

}  // namespace
}  // namespace qh::test
