// Which `read` command lines the program answers without its commands: only
// those whose every option it reads exactly as the commands would. Anything
// else is theirs to answer, an error or not.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "oneshot/read_request.h"

namespace qh {
namespace {

// Runs command lines through PlainReadRequest, which gives either a filled ReadRequest or nothing.
// Request copies a braced list into a vector and hands on a span of it; the vector lasts for that
// call alone, while the argument texts are literals that outlive it. The first three tests look at
// the fields of accepted lines: both spellings, the defaults and the range limits. The last one
// walks a table of lines that must give nothing and calls the parser directly, since its rows are
// vectors.
std::optional<ReadRequest> Request(std::initializer_list<const char*> args) {
    const std::vector<const char*> list(args);
    return PlainReadRequest(std::span<const char* const>(list.data(), list.size()));
}

TEST(PlainReadRequest, TakesEveryOptionInBothSpellings) {
    // The -1.5 after --temp-offset starts with a dash and must still be taken as that option's
    // value, not as another option.
    const std::optional<ReadRequest> request =
        Request({"--port=/dev/ttyUSB0", "--baud", "19200", "--address=7", "--timeout", "250", "--retries=2", "--start",
                 "1", "--length", "1", "--temp-offset", "-1.5", "--hum-offset=2", "--json"});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->port, "/dev/ttyUSB0");
    EXPECT_EQ(request->baud, 19200);
    EXPECT_EQ(request->address, 7);
    EXPECT_EQ(request->timeoutMs, 250);
    EXPECT_EQ(request->retries, 2);
    EXPECT_EQ(request->start, 1);
    EXPECT_EQ(request->length, 1);
    // The offsets stay as typed text: "-1.5" and "2" are compared as strings, not as numbers.
    EXPECT_EQ(request->tempOffset, "-1.5");
    EXPECT_EQ(request->humOffset, "2");
    EXPECT_TRUE(request->json);
}

TEST(PlainReadRequest, DefaultsAreTheCommandsDefaults) {
    const std::optional<ReadRequest> request = Request({"--port", "COM3", "--baud", "9600"});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->address, 1);
    // No --timeout leaves an empty optional, which stays distinct from any number a user could
    // type.
    EXPECT_FALSE(request->timeoutMs);
    EXPECT_EQ(request->retries, 0);
    EXPECT_EQ(request->start, 0);
    EXPECT_EQ(request->length, 2);
    EXPECT_EQ(request->tempOffset, "0");
    EXPECT_EQ(request->humOffset, "0");
    EXPECT_FALSE(request->json);
}

TEST(PlainReadRequest, TheEdgesOfEachRangeAreTaken) {
    // Values are judged one at a time: start 255 is taken although --length is left at its default
    // of 2.
    const std::optional<ReadRequest> high = Request({"--port", "/dev/x", "--baud", "4000000", "--address", "255",
                                                     "--timeout", "600000", "--retries", "100", "--start", "255"});
    ASSERT_TRUE(high);
    EXPECT_EQ(high->address, 255);
    EXPECT_EQ(high->timeoutMs, 600000);
    const std::optional<ReadRequest> low =
        Request({"--port", "/dev/x", "--baud", "1", "--address", "001", "--timeout", "1", "--length", "1"});
    ASSERT_TRUE(low);
    EXPECT_EQ(low->address, 1);  // leading zeros read as the commands read them
    EXPECT_EQ(low->baud, 1);
}

TEST(PlainReadRequest, LeavesToTheCommandsWhatItIsNotSureOf) {
    // After the rows that lack an option, each row adds to or changes the good line `--port /dev/x
    // --baud 9600`, so a refusal has one cause. Limits sit one step past what the test above
    // accepts, such as 4000001 after 4000000. The twenty nines at the end do not fit in 64 bits
    // and must be refused, not wrapped into some smaller rate.
    const std::vector<std::vector<const char*>> cases = {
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
        {"--port", "/dev/tty\xc3\xa9", "--baud", "9600"},           // not ASCII
        {"--port", "/dev/x", "--baud", "0"},
        {"--port", "/dev/x", "--baud", "4000001"},
        {"--port", "/dev/x", "--baud", "96 00"},
        {"--port", "/dev/x", "--baud", "9600", "--address", "0"},   // broadcast: the commands explain
        {"--port", "/dev/x", "--baud", "9600", "--address", "256"},
        {"--port", "/dev/x", "--baud", "9600", "--address", "+5"},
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
    };
    for (const std::vector<const char*>& args : cases) {
        std::string shown;
        for (const char* arg : args) shown += std::string(arg) + ' ';
        // For the first row the vector is empty, so the span has size 0 and the parser must answer
        // without looking at an argument.
        EXPECT_FALSE(PlainReadRequest(std::span<const char* const>(args.data(), args.size()))) << shown;
    }
}

}  // namespace
}  // namespace qh
