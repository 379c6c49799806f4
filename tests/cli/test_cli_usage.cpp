// Bad command lines: each gets the usage code and a message that names what
// is wrong, never a crash, and leaves the port free.
#include <gtest/gtest.h>

#include <QSerialPort>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

// One row of the table that the first test walks through. The row holds no exit code because a bad
// line of whatever kind must end with 2. Its arguments are completed with the simulator's device
// and handed to RunCli, and the message is then looked for in stderr.
struct UsageCase {
    // Only printed when a check fails: the rows share one test, so this tells which of them it
    // was.
    const char* name;
    QStringList args;  // %PORT% stands for the simulator's device
    // A part of stderr, not the whole of it. "--baud must be a whole number" is enough for
    // baud_text, while baud_empty also pins the range and the (got "") at the end.
    const char* message;
};

// Too many digits for any integer type, so a parser that wraps round or cuts off would show up
// here. At 100000 characters it still fits the 131072 bytes that Linux commonly allows a single
// argument; a much longer one would keep the program from starting at all.
const QString kHuge = QString(100000, QLatin1Char('9'));

// Limits are tried just outside their range: --interval takes 50 to 60000, so the rows give 49 and
// 60001. The row "nothing" starts the program without arguments, and its usage text must then come
// on stderr with code 2, unlike --help, which prints to stdout and succeeds.
const UsageCase kCases[] = {
    {"nothing", {}, "Usage: qh7421d-cli"},
    {"unknown_command", {"frobnicate"}, "unknown command 'frobnicate'"},
    {"unknown_option", {"read", "--port", "%PORT%", "--bogus"}, "unknown option --bogus (see --help)"},
    {"unknown_letter", {"read", "--port", "%PORT%", "-q"}, "unknown option -q (see --help)"},
    {"missing_value", {"read", "--port", "%PORT%", "--baud"}, "--baud needs a value (see --help)"},
    {"value_to_a_flag", {"read", "--port", "%PORT%", "--json=yes"}, "--json takes no value (see --help)"},
    {"extra_argument", {"read", "--port", "%PORT%", "now"}, "unexpected argument \"now\""},
    {"empty_port", {"read", "--port", ""}, "--port must be COM1 to COM255 or a device path"},
    {"port_zero", {"read", "--port", "COM0"}, "--port COMn must be COM1 to COM255"},
    {"baud_empty", {"read", "--port", "%PORT%", "--baud", ""}, "--baud must be a whole number from 1 to 4000000 (got \"\")"},
    {"baud_zero", {"read", "--port", "%PORT%", "--baud", "0"}, "--baud must be a whole number from 1 to 4000000"},
    {"baud_text", {"read", "--port", "%PORT%", "--baud", "fast"}, "--baud must be a whole number"},
    {"baud_huge", {"read", "--port", "%PORT%", "--baud", kHuge}, "--baud must be a whole number"},
    {"baud_fraction", {"read", "--port", "%PORT%", "--baud", "9600.5"}, "--baud must be a whole number"},
    {"address_broadcast", {"read", "--port", "%PORT%", "--address", "0"}, "0 is the broadcast address"},
    {"address_too_big", {"read", "--port", "%PORT%", "--address", "256"}, "--address must be a whole number from 1 to 249"},
    // 250 is the read-address request's, never a sensor's: read, poll and address set agree.
    {"address_250", {"read", "--port", "%PORT%", "--address", "250"}, "--address must be a whole number from 1 to 249"},
    {"poll_address_250", {"poll", "--port", "%PORT%", "--address", "1,250"}, "from 1 to 249"},
    {"scan_address_248_ok_250_not", {"scan", "--port", "%PORT%", "--addresses", "248-250"}, "from 1 to 249"},
    {"address_negative", {"read", "--port", "%PORT%", "--address", "-1"}, "--address must be a whole number from 1 to 249"},
    {"timeout_zero", {"read", "--port", "%PORT%", "--timeout", "0"}, "--timeout must be a whole number from 1 to 600000"},
    {"retries_text", {"read", "--port", "%PORT%", "--retries", "many"}, "--retries must be a whole number from 0 to 100"},
    {"length_three", {"read", "--port", "%PORT%", "--length", "3"}, "--length must be a whole number from 1 to 2"},
    {"http_no_port", {"poll", "--port", "%PORT%", "--http", "127.0.0.1"}, "--http must be ADDRESS:PORT such as 127.0.0.1:9421"},
    {"http_port_zero", {"poll", "--port", "%PORT%", "--http", "127.0.0.1:0"}, "--http needs a port from 1 to 65535"},
    {"http_url", {"poll", "--port", "%PORT%", "--http", "http://127.0.0.1:9421"}, "--http is an address and a port, without http://"},
    {"start_too_big", {"read", "--port", "%PORT%", "--start", "256"}, "--start must be a whole number from 0 to 255"},
    {"offset_text", {"read", "--port", "%PORT%", "--temp-offset", "abc"}, "--temp-offset must be a number"},
    {"offset_huge", {"read", "--port", "%PORT%", "--hum-offset", "1e999"}, "--hum-offset must be a number"},
    {"interval_short", {"poll", "--port", "%PORT%", "--interval", "49"}, "--interval must be a whole number from 50 to 60000"},
    {"interval_long", {"poll", "--port", "%PORT%", "--interval", "60001"}, "--interval must be a whole number from 50 to 60000"},
    {"count_zero", {"poll", "--port", "%PORT%", "--count", "0"}, "--count must be a whole number from 1"},
    {"duration_unit", {"poll", "--port", "%PORT%", "--duration", "5x"}, "--duration must be a time such as 90s"},
    {"duration_zero", {"poll", "--port", "%PORT%", "--duration", "0s"}, "--duration must be a time such as 90s"},
    {"duration_huge", {"poll", "--port", "%PORT%", "--duration", kHuge}, "--duration must be a time such as 90s"},
    {"address_alone", {"address", "--port", "%PORT%"}, "expected \"get\" or \"set NEW\""},
    {"address_set_without_new", {"address", "set", "--port", "%PORT%"}, "expected \"get\" or \"set NEW\""},
    {"address_set_broadcast", {"address", "set", "0", "--port", "%PORT%"}, "0 is the broadcast address"},
    {"address_set_250", {"address", "set", "250", "--port", "%PORT%"}, "NEW must be a whole number from 1 to 249"},
    {"address_set_text", {"address", "set", "1e3", "--port", "%PORT%"}, "NEW must be a whole number from 1 to 249"},
    {"address_unknown_action", {"address", "frob", "--port", "%PORT%"}, "expected \"get\" or \"set NEW\""},
};

// The simulator is started once and shared by the tests of this suite, which is why it is a static
// member and not set up for each test.
class BadCommandLines : public ::testing::Test {
protected:
    // Stored in sim_ before Start is tried: if the ASSERT leaves this function early,
    // TearDownTestSuite still finds the object and deletes it.
    static void SetUpTestSuite() {
        sim_ = new sim::test::SimProcess;
        std::string error;
        ASSERT_TRUE(sim_->Start({"--fixed"}, error)) << error;
    }
    // Back to null after the delete, so no dangling pointer is left behind when the suite is run
    // again in the same process, as with --gtest_repeat.
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    static inline sim::test::SimProcess* sim_ = nullptr;
};

// The checks on a row are EXPECTs, so one bad row does not hide the results of those after it.
TEST_F(BadCommandLines, UsageCodeAndAMessageNamingTheOption) {
    // Named, so it lives until the test ends; an unnamed temporary would be gone before the first
    // run.
    const Com1Keeper keeper;
    const QString port = PortOf(*sim_);
    for (const UsageCase& c : kCases) {
        // A copy, because replaceInStrings changes the list in place and the table is const. Rows
        // without %PORT%, such as port_zero, go through unchanged.
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%PORT%"), port);
        // Windows gives a program at most 32767 characters of command line.
        if (CliUnderWine() && args.join(u' ').size() > 32000) continue;
        const CliRun run = RunCli(args);
        // A line that slipped past the argument checks would end with another code:
        // test_cli_start.cpp expects 3 for a port error and 4 for commands that cannot be loaded.
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
        // The complaint belongs on stderr alone, so that whoever reads stdout for measurements
        // never takes it for one.
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
    // None of them left the port locked.
    QSerialPort after(QString::fromStdString(sim_->DevicePath()));
    // QSerialPort opens a port for itself alone, so this fails if a run left the device held. It
    // comes once, after the whole table, and so speaks for the rows together without naming one.
    EXPECT_TRUE(after.open(QIODevice::ReadWrite)) << after.errorString().toStdString();
}

// The counterpart of the table: these lines name no port and must still succeed, with their text
// on stdout.
TEST_F(BadCommandLines, HelpAndVersionSucceed) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"read", "--help"}, QStringList{"poll", "--help"},
                                    QStringList{"address", "--help"}, QStringList{"--version"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString();
        // Two openings are accepted because the loop mixes help with --version, whose line starts
        // with the program's name and a space.
        EXPECT_TRUE(run.out.startsWith("Usage: qh7421d-cli") || run.out.startsWith("qh7421d-cli "))
            << run.out.toStdString();
    }
    // Run once more on its own, since the phrases below are expected of the help for read and not
    // of the other lines in the loop.
    const CliRun help = RunCli({"read", "--help"});
    EXPECT_TRUE(help.out.contains("comm.set")) << help.out.toStdString();
    // Compared as literal text: whoever rewords the help or changes this figure has to change it
    // here too.
    EXPECT_TRUE(help.out.contains("up to 100 ms")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Exit codes:")) << help.out.toStdString();
}

}  // namespace
}  // namespace qh::test
