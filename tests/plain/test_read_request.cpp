// Which `read` command lines the program answers without its commands: only
// those whose every option it reads exactly as the commands would. Anything
// else is theirs to answer, an error or not.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "options/command_options.h"
#include "plain/read_request.h"

namespace qh {
namespace {

using Args = std::vector<const char*>;

// Only what this road runs itself: the rest goes to the commands.
std::optional<ReadRequest> Request(const Args& args) {
    // A line that fails to parse and one that parses but is not settled on the command line both
    // come back as nullopt. A test that expects nullopt therefore does not tell which of the two
    // happened.
    std::optional<ReadRequest> request = PlainReadRequest(args);
    if (request && !request->SettledOnCommandLine()) return std::nullopt;
    return request;
}
// Works as Request does, but the settled check goes through the read part nested in the poll
// request. The schedule in plan has no part in it.
std::optional<PollRequest> Poll(const Args& args) {
    std::optional<PollRequest> request = PlainPollRequest(args);
    if (request && !request->read.SettledOnCommandLine()) return std::nullopt;
    return request;
}

// Each command line is left to the commands.
template <typename Parse>
void ExpectAllLeft(Parse parse, const std::vector<Args>& cases) {
    for (const Args& args : cases) {
        // The joined arguments name the failing line in the test output. An empty argument shows
        // only as a doubled space, and the empty command line as no text at all.
        std::string shown;
        for (const char* arg : args) shown += std::string(arg) + ' ';
        // EXPECT rather than ASSERT, so one line wrongly taken does not hide the result of the
        // lines after it.
        EXPECT_FALSE(parse(args)) << shown;
    }
}

// Mixes `--name=value` and `--name value` in one line. The value -1.5 follows its option after a
// space, so a leading dash there must be read as part of the value and not as the start of another
// option.
TEST(PlainReadRequest, TakesEveryOptionInBothSpellings) {
    const std::optional<ReadRequest> request =
        Request({"--port=/dev/ttyUSB0", "--baud", "19200", "--address=7", "--timeout", "250", "--retries=2", "--start",
                 "1", "--length", "1", "--temp-offset", "-1.5", "--hum-offset=2", "--json"});
    // Must be an ASSERT: the checks below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(request);
    // The expected name is built with PortName from a serial endpoint, so the test follows
    // whatever form PortName gives a device path.
    EXPECT_EQ(request->port, PortName(Endpoint(SerialDevice{"/dev/ttyUSB0"})));
    EXPECT_EQ(request->baud, 19200);
    EXPECT_EQ(request->address, 7);
    EXPECT_EQ(request->timeoutMs, 250);
    EXPECT_EQ(request->retries, 2);
    EXPECT_EQ(request->query.start, 1);
    EXPECT_EQ(request->query.length, 1);
    // Offsets are compared as text: "-1.5" and "2" must arrive as typed, so a parser that turned 2
    // into "2.00" would fail here.
    EXPECT_EQ(request->query.tempOffset, "-1.5");
    EXPECT_EQ(request->query.humOffset, "2");
    EXPECT_TRUE(request->json);
    EXPECT_FALSE(request->rs485);
}

// Two flags: each sets its own.
TEST(PlainReadRequest, Rs485IsAFlagOfItsOwn) {
    // Each flag is also tried without the other, so a parser that set both from either one, or
    // stored them in the same field, would fail a case.
    const struct {
        const char* name;
        Args args;
        bool rs485;
        bool json;
    } cases[] = {
        {"rs485", {"--port", "/dev/ttyUSB0", "--baud", "9600", "--rs485"}, true, false},
        {"both", {"--port", "COM3", "--baud", "9600", "--rs485", "--json"}, true, true},
        {"json", {"--port", "COM3", "--baud", "9600", "--json"}, false, true},
    };
    for (const auto& c : cases) {
        const std::optional<ReadRequest> request = Request(c.args);
        // An ASSERT in the loop ends the whole test at the first line not taken, as there would be
        // no request to read the flags from.
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->rs485, c.rs485) << c.name;
        EXPECT_EQ(request->json, c.json) << c.name;
    }
    // The poll parser must carry the same flag into its read part while it takes a schedule option
    // of its own.
    const std::optional<PollRequest> poll = Poll({"--port", "/dev/ttyUSB0", "--baud", "9600", "--rs485", "--count", "2"});
    ASSERT_TRUE(poll);
    EXPECT_TRUE(poll->read.rs485);
}

// The numeric defaults are compared with the fallbacks in the option table and not with literals,
// so changing a fallback there needs no change here, but a second copy of the number in the parser
// would show.
TEST(PlainReadRequest, DefaultsAreTheCommandsDefaults) {
    const std::optional<ReadRequest> request = Request({"--port", "COM3", "--baud", "9600"});
    ASSERT_TRUE(request);
    const OptionTable table = ReadOptions();
    EXPECT_EQ(request->address, OptionNamed(table, "address").fallback);
    // Unlike its neighbours, a missing timeout takes no fallback from the table and tests false.
    // It cannot be mistaken for a given value, since `--timeout 0` is refused.
    EXPECT_FALSE(request->timeoutMs);
    EXPECT_EQ(request->retries, OptionNamed(table, "retries").fallback);
    EXPECT_EQ(request->query.start, OptionNamed(table, "start").fallback);
    EXPECT_EQ(request->query.length, OptionNamed(table, "length").fallback);
    EXPECT_EQ(request->query.tempOffset, "0");
    EXPECT_EQ(request->query.humOffset, "0");
    EXPECT_FALSE(request->json);
}

// The partner of the refusals in the next test: 4000000 baud, 600000 ms, 100 retries and start 255
// are taken here, while 4000001, 600001, 101 and 256 are left there. Move a limit and both tests
// need changing.
TEST(PlainReadRequest, TheEdgesOfEachRangeAreTaken) {
    const std::optional<ReadRequest> high = Request({"--port", "/dev/x", "--baud", "4000000", "--address", "249",
                                                     "--timeout", "600000", "--retries", "100", "--start", "255"});
    // Of this line only the address and the timeout are compared below. The baud rate, retries and
    // start are checked just by the line being taken.
    ASSERT_TRUE(high);
    EXPECT_EQ(high->address, 249);
    // Past the highest address a sensor can be given, the commands say why.
    EXPECT_FALSE(Request({"--port", "/dev/x", "--baud", "9600", "--address", "250"}));
    EXPECT_EQ(high->timeoutMs, 600000);
    const std::optional<ReadRequest> low =
        Request({"--port", "/dev/x", "--baud", "1", "--address", "001", "--timeout", "1", "--length", "1"});
    ASSERT_TRUE(low);
    EXPECT_EQ(low->address, 1);  // leading zeros read as the commands read them
    EXPECT_EQ(low->baud, 1);
    // Only the plus sign is covered here; `--address -1` is among the lines left to the commands.
    // The variable's trailing underscore is needed because signed is a keyword.
    const std::optional<ReadRequest> signed_ = Request({"--port", "/dev/x", "--baud", "+9600", "--address", "+5"});
    ASSERT_TRUE(signed_);  // a sign, as the commands read it
    EXPECT_EQ(signed_->address, 5);
    EXPECT_EQ(signed_->baud, 9600);
}

TEST(PlainReadRequest, LeavesToTheCommandsWhatItIsNotSureOf) {
    // Many cases add one thing to `--port /dev/x --baud 9600`, a line that is taken on its own, so
    // the addition must be what turns it away. Keep new cases that way, or they may pass for
    // another reason. The long run of nines is more than a signed 64-bit integer holds, so it
    // tries overflow in the number reader as well as the range.
    const std::vector<Args> cases = {
        {},                                                         // comm.set decides both
        {"--port", "/dev/x"},                                       // comm.set decides the rate
        {"--baud", "9600"},                                         // and the port
        {"--port", "/dev/x", "--baud", "9600", "--help"},
        {"--port", "/dev/x", "--baud", "9600", "-h"},
        {"--port", "/dev/x", "--baud", "9600", "--verbose"},       // not a read option here
        {"--port", "/dev/x", "--baud"},                             // a value missing
        {"--port", "/dev/x", "--baud", "9600", "--json=1"},
        {"--port", "/dev/x", "--baud", "9600", "--json", "--json"}, // given twice
        {"--port", "/dev/x", "--baud", "9600", "--address", "1", "--address", "2"},
        {"--port", "/dev/x", "--baud", "9600", "extra"},
        {"--port", "/dev/x", "--baud", "9600", "--"},
        {"--port", "", "--baud", "9600"},
        {"--port", "COM0", "--baud", "9600"},                        // no such port: the commands say so
        {"--port", "tcp://host", "--baud", "9600"},                  // no network line: likewise
        {"--port", "/dev/tty\xc3\xa9", "--baud", "9600"},           // not ASCII
        {"--port", "/dev/x", "--baud", "0"},
        {"--port", "/dev/x", "--baud", "4000001"},
        {"--port", "/dev/x", "--baud", "96 00"},
        {"--port", "/dev/x", "--baud", "9600", "--address", "0"},   // broadcast: the commands explain
        {"--port", "/dev/x", "--baud", "9600", "--address", "256"},
        {"--port", "/dev/x", "--baud", "9600", "--address", "-1"},
        {"--port", "/dev/x", "--baud", "9600", "--timeout", "0"},
        {"--port", "/dev/x", "--baud", "9600", "--timeout", "600001"},
        {"--port", "/dev/x", "--baud", "9600", "--timeout", "1s"},
        {"--port", "/dev/x", "--baud", "9600", "--retries", "101"},
        {"--port", "/dev/x", "--baud", "9600", "--start", "256"},
        {"--port", "/dev/x", "--baud", "9600", "--length", "0"},
        {"--port", "/dev/x", "--baud", "9600", "--length", "3"},
        {"--port", "/dev/x", "--baud", "9600", "--temp-offset", "abc"},
        {"--port", "/dev/x", "--baud", "9600", "--hum-offset", ""},
        {"--port", "/dev/x", "--baud", "99999999999999999999"},
        {"--port", "/dev/x", "--baud", "9600", "--rs485=1"},
        {"--port", "/dev/x", "--baud", "9600", "--rs485", "--rs485"},
        {"--port", "tcp://127.0.0.1:4001", "--baud", "9600", "--rs485"},  // the commands refuse it
    };
    ExpectAllLeft(Request, cases);
}

// The read options must land in request->read and the schedule in request->plan, from one line
// that mixes them in both spellings.
TEST(PlainPollRequest, TakesTheReadsOptionsAndTheSchedule) {
    const std::optional<PollRequest> request =
        Poll({"--port", "/dev/ttyUSB0", "--baud=19200", "--address", "7", "--retries", "1", "--temp-offset=-1.5",
              "--interval", "250", "--count=40", "--duration", "2h"});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->read.port, PortName(Endpoint(SerialDevice{"/dev/ttyUSB0"})));
    EXPECT_EQ(request->read.baud, 19200);
    EXPECT_EQ(request->read.address, 7);
    EXPECT_EQ(request->read.retries, 1);
    EXPECT_EQ(request->read.query.tempOffset, "-1.5");
    EXPECT_EQ(request->plan.intervalMs, 250);
    EXPECT_EQ(request->plan.count, 40);
    // The plan holds milliseconds whatever unit was typed: 2h is 2 * 3,600,000 = 7,200,000.
    EXPECT_EQ(request->plan.durationMs, 2 * 3'600'000);

    // Without schedule options the interval takes its fallback from the poll table, while count
    // and duration stay unset. Zero is refused for both, so unset cannot be confused with a given
    // 0.
    const std::optional<PollRequest> plain = Poll({"--port", "COM1", "--baud", "9600"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->plan.intervalMs, OptionNamed(PollOptions(), "interval").fallback);
    EXPECT_FALSE(plain->plan.count);
    EXPECT_FALSE(plain->plan.durationMs);
}

TEST(PlainPollRequest, ReadsDurationsAsTheCommandsDo) {
    // A bare number means seconds, so 90 and 90s agree. The longest duration is 366 days: 8784
    // hours or 527040 minutes, both 31,622,400,000 ms, which overflows 32 bits and is why the
    // products are LL. The padded 1s has twelve digits, one fewer than the padded case refused in
    // the next test.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"90", 90'000}, {"90s", 90'000}, {"500ms", 500}, {"10m", 600'000}, {"2h", 7'200'000},
        {"8784h", 8784LL * 3'600'000}, {"527040m", 527040LL * 60'000}, {"000000000001s", 1000},
    };
    for (const auto& [text, ms] : cases) {
        const std::optional<PollRequest> request = Poll({"--port", "/dev/x", "--baud", "9600", "--duration", text});
        ASSERT_TRUE(request) << text;
        EXPECT_EQ(request->plan.durationMs, ms) << text;
    }
}

TEST(PlainPollRequest, LeavesToTheCommandsWhatItIsNotSureOf) {
    // Some of these are fine elsewhere: `--json` is taken by read, and 1s is a valid duration but
    // not a valid interval, which is a bare number of milliseconds. 8785h is one hour past the
    // longest duration taken above.
    const std::vector<Args> cases = {
        {"--port", "/dev/x", "--baud", "9600", "--json"},             // not a poll option
        {"--port", "/dev/x", "--baud", "9600", "--csv", "log.csv"},   // outputs are the commands'
        {"--port", "/dev/x", "--baud", "9600", "--mqtt", "mqtt://h"},
        {"--port", "/dev/x", "--baud", "9600", "--plot"},
        {"--port", "/dev/x", "--baud", "9600", "--address", "1,5"},   // a bus
        {"--port", "/dev/x", "--baud", "9600", "--address", "1-3"},
        {"--port", "/dev/x", "--baud", "9600", "--interval", "49"},
        {"--port", "/dev/x", "--baud", "9600", "--interval", "60001"},
        {"--port", "/dev/x", "--baud", "9600", "--interval", "1s"},
        {"--port", "/dev/x", "--baud", "9600", "--count", "0"},
        {"--port", "/dev/x", "--baud", "9600", "--count", "1000000001"},
        {"--port", "/dev/x", "--baud", "9600", "--count", "1", "--count", "2"},
        {"--port", "/dev/x", "--baud", "9600", "--duration", "0s"},
        {"--port", "/dev/x", "--baud", "9600", "--duration", "8785h"},     // past a year
        {"--port", "/dev/x", "--baud", "9600", "--duration", "1d"},
        {"--port", "/dev/x", "--baud", "9600", "--duration", "1.5h"},
        {"--port", "/dev/x", "--baud", "9600", "--duration", "s"},
        {"--port", "/dev/x", "--baud", "9600", "--duration", "0000000000001s"},  // 13 digits
        {"--port", "/dev/x", "--interval", "100"},                    // comm.set decides the rate
    };
    ExpectAllLeft(Poll, cases);
}

// Covers both pauses for read and poll, then the check that only a poll needs: whether its
// interval has room for the gap.
TEST(PlainRequests, TakeTheLinesPausesAsTheCommandsDo) {
    const std::optional<ReadRequest> read = Request({"--port", "/dev/x", "--baud", "9600", "--gap", "30", "--settle=2000"});
    ASSERT_TRUE(read);
    // The gap comes first in LinePauses and the settle time second. The two values differ so that
    // swapping them would fail.
    EXPECT_EQ(read->pauses, (LinePauses{30, 2000}));
    const std::optional<ReadRequest> none = Request({"--port", "/dev/x", "--baud", "9600"});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->pauses, (LinePauses{0, 0}));
    // 25 ms on the wire at 9600 baud, and the gap before each poll.
    const std::optional<PollRequest> poll =
        Poll({"--port", "/dev/x", "--baud", "9600", "--gap", "975", "--settle", "60000", "--interval", "1000"});
    // 25 + 975 is exactly the 1000 ms interval and is still taken. With a gap of 976 the sum is
    // 1001, so that line is left to the commands below.
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->read.pauses, (LinePauses{975, 60000}));

    // Pauses are bare milliseconds from 0 to 60000: 60001, a negative value, a unit such as 1s and
    // a repeated option are each left.
    ExpectAllLeft(Request, {
                               {"--port", "/dev/x", "--baud", "9600", "--gap", "60001"},
                               {"--port", "/dev/x", "--baud", "9600", "--gap", "-1"},
                               {"--port", "/dev/x", "--baud", "9600", "--settle", "1s"},
                               {"--port", "/dev/x", "--baud", "9600", "--gap", "1", "--gap", "2"},
                           });
    // An interval the gap leaves too short: the commands refuse it and say why.
    ExpectAllLeft(Poll, {
                            {"--port", "/dev/x", "--baud", "9600", "--gap", "976", "--interval", "1000"},
                            {"--port", "/dev/x", "--baud", "9600", "--gap", "1000"},
                        });
}

}  // namespace
}  // namespace qh
