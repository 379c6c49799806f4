// The qh7421d-sim program through its pseudo-terminal, as the tool sees it.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hex_bytes.h"
#include "sim/reply_shaper.h"
#include "sim_process.h"

namespace qh::sim::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kQuery = "01 03 00 00 00 02 C4 0B";
constexpr const char* kFixedReply = "01 03 04 09 E2 11 94 54 66";
constexpr const char* kReadAddress = "FA 25 02 00 00 01 99 FE";
const std::string kEchoedQuery = std::string(kQuery) + " " + kFixedReply;  // echo, then reply
constexpr auto kSilence = 300ms;  // how long "no answer" is waited for

std::string Transact(PtyClient& port, const std::string& request, std::size_t replySize) {
    port.Send(Bytes(request));
    return Hex(port.Receive(replySize, replySize == 0 ? kSilence : 3s));
}

TEST(SimProcess, PrintsTheDevicePathAndLinksIt) {
    TempFolder folder;
    const std::string link = folder.Path() + "/build/ports/COM1";  // parent folders do not exist yet
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--link", link}, error)) << error;

    EXPECT_TRUE(sim.DevicePath().starts_with("/dev/")) << sim.DevicePath();
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), sim.DevicePath());

    PtyClient port;
    ASSERT_TRUE(port.Open(link));
    EXPECT_EQ(Transact(port, kQuery, 9), kFixedReply);
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsCleanlyAndRemovesTheLink) {
    TempFolder folder;
    const std::string link = folder.Path() + "/COM1";
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--link", link}, error)) << error;
    ASSERT_TRUE(fs::is_symlink(link));

    EXPECT_EQ(sim.Stop(GetParam()), 0);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT));

// Someone else's mapping, even of a device that is not there, is never
// replaced, nor removed when the simulator ends.
TEST(SimProcess, RefusesALinkThatIsAlreadyThereAndLeavesItAsItIs) {
    const struct {
        const char* what;
        const char* target;
        const char* says;
    } cases[] = {
        {"adapter not plugged in", "/dev/serial/by-id/usb-FTDI_not-plugged-in", "(device missing)"},
        {"stale pseudo-terminal", "/dev/pts/no-such-terminal", "(device missing)"},
        {"live device", "/dev/null", "already links to /dev/null;"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string link = folder.Path() + "/COM1";
        fs::create_symlink(c.target, link);
        // --exit-after bounds the run should the link be taken after all.
        const ProgramRun run = RunToEnd({"--link", link, "--exit-after", "3000"});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.output.find(link + " already links to " + c.target), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(fs::read_symlink(link), c.target) << c.what;
    }
}

TEST(SimProcess, LeavesAFileInPlaceOfTheLinkAlone) {
    TempFolder folder;
    const std::string path = folder.Path() + "/COM1";
    std::ofstream(path) << "keep me";
    const ProgramRun run = RunToEnd({"--link", path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("not a symbolic link"), std::string::npos) << run.output;
    std::string content;
    std::getline(std::ifstream(path), content);
    EXPECT_EQ(content, "keep me");
}

TEST(SimProcess, ExitAfterEndsByItselfAndRemovesTheLink) {
    TempFolder folder;
    const std::string link = folder.Path() + "/COM1";
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--link", link, "--exit-after", "200"}, error)) << error;
    EXPECT_EQ(sim.WaitExit(10s), 0);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
}

// The tool closes and reopens its port; the simulator must go on answering.
TEST(SimProcess, AnswersAfterThePortIsClosedAndReopened) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed"}, error)) << error;
    PtyClient port;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(port.Open(sim.DevicePath())) << "round " << round;
        EXPECT_EQ(Transact(port, kQuery, 9), kFixedReply) << "round " << round;
        port.Close();
        std::this_thread::sleep_for(50ms);  // the far end sees no reader for a while
    }
}

struct Exchange {
    std::string request;
    std::string reply;  // "" for no answer
};

struct DialogueCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<Exchange> exchanges;
};

class Dialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, RepliesInOrder) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(GetParam().args, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    int step = 0;
    for (const Exchange& exchange : GetParam().exchanges) {
        EXPECT_EQ(Transact(port, exchange.request, Bytes(exchange.reply).size()), exchange.reply)
            << "exchange " << step << ": " << exchange.request;
        ++step;
    }
    EXPECT_EQ(Hex(port.Receive(1, 50ms)), "") << "nothing more on the line";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dialogue,
    ::testing::Values(
        DialogueCase{"fixed", {"--fixed"}, {{kQuery, kFixedReply}, {"01 03 00 01 00 01 D5 CA", "01 03 02 11 94 B5 BB"}}},
        DialogueCase{"exceptions and silence",
                     {"--fixed"},
                     {{"01 03 00 00 00 03 05 CB", "01 83 02 C0 F1"},
                      {"01 04 00 00 00 02 71 CB", "01 84 01 82 C0"},
                      {"02 03 00 00 00 02 C4 38", ""},
                      {"01 03 00 00 00 02 C4 0C", ""},
                      {kQuery, kFixedReply}}},
        DialogueCase{"garbage before a request", {"--fixed"}, {{"FF 13 01 03 00", ""}, {kQuery, kFixedReply}}},
        DialogueCase{"own address", {"--fixed", "--address", "7"},
                     {{"FA 25 02 00 00 01 99 FE", "07 25 02 00 07 7A CE"},
                      {"07 03 00 00 00 02 C4 6D", "07 03 04 09 E2 11 94 32 66"},
                      {kQuery, ""}}},
        DialogueCase{"change address", {"--fixed"},
                     {{"01 06 0B 00 00 02 0A 2F", "02 06 0B 02 67 6C"},
                      {kQuery, ""},
                      {"02 03 00 00 00 02 C4 38", "02 03 04 09 E2 11 94 67 66"},
                      {"FA 25 02 00 00 01 99 FE", "02 25 02 00 02 76 CD"}}},
        DialogueCase{"negative and invalid", {"--temp", "-2.00", "--invalid", "1"}, {{kQuery, "01 03 04 FF 38 FF FF 4A 5A"}}},
        DialogueCase{"drop every second", {"--fixed", "--drop", "2"}, {{kQuery, kFixedReply}, {kQuery, ""}, {kQuery, kFixedReply}}},
        DialogueCase{"bad CRC every second", {"--fixed", "--bad-crc", "2"},
                     {{kQuery, kFixedReply}, {kQuery, "01 03 04 09 E2 11 94 AB 66"}, {kQuery, kFixedReply}}},
        DialogueCase{"paced at 4800", {"--fixed", "--pace", "4800"}, {{kQuery, kFixedReply}, {kQuery, kFixedReply}}},
        DialogueCase{"three sensors", {"--fixed", "--address", "1,5,9"},
                     {{kQuery, kFixedReply},
                      {"05 03 00 00 00 02 C5 8F", "05 03 04 09 E2 11 94 11 A6"},
                      {"09 03 00 00 00 02 C5 43", "09 03 04 09 E2 11 94 DD A6"},
                      {"07 03 00 00 00 02 C4 6D", ""}}},
        DialogueCase{"address change on a bus", {"--fixed", "--address", "1,5"},
                     {{"05 06 0B 00 00 06 0A 68", "06 06 0B 06 67 9F"},
                      {"05 03 00 00 00 02 C5 8F", ""},
                      {"06 03 00 00 00 02 C5 BC", "06 03 04 09 E2 11 94 22 A6"},
                      {kQuery, kFixedReply}}},
        // The adapter hears itself: every byte sent comes back, answered or not.
        DialogueCase{"echo", {"--fixed", "--echo"},
                     {{kQuery, kEchoedQuery},
                      {"02 03 00 00 00 02 C4 38", "02 03 00 00 00 02 C4 38"},
                      {"FF 13", "FF 13"},
                      {kQuery, kEchoedQuery}}},
        DialogueCase{"echo of a dropped reply", {"--fixed", "--echo", "--drop", "2"},
                     {{kQuery, kEchoedQuery}, {kQuery, kQuery}, {kQuery, kEchoedQuery}}},
        DialogueCase{"echo at a rate the sensor does not hear", {"--fixed", "--echo", "--baud", "9600"},
                     {{kQuery, kQuery}}},
        DialogueCase{"echo paced on a wire", {"--fixed", "--echo", "--pace", "19200", "--wire"},
                     {{kQuery, kEchoedQuery}, {kQuery, kEchoedQuery}}},
        DialogueCase{"staggered back to back", {"--fixed", "--address", "1,5,9", "--stagger", "0"},
                     {{kReadAddress, "01 25 02 00 01 72 CC 05 25 02 00 05 82 CF 09 25 02 00 09 92 CB"},
                      {"05 03 00 00 00 02 C5 8F", "05 03 04 09 E2 11 94 11 A6"}}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(SimProcess, SeveralSensorsGarbleTheReadAddressReply) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--address", "1,5,9"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes("FA 25 02 00 00 01 99 FE"));
    const std::vector<std::uint8_t> line = port.Receive(7, kSilence);
    EXPECT_FALSE(line.empty()) << "the line is not silent";
    EXPECT_LT(line.size(), 7u) << Hex(line);
}

TEST(SimProcess, EachSensorHasItsOwnReadings) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--seed", "7", "--address", "1,2"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kQuery));
    const auto first = port.Receive(9);
    port.Send(Bytes("02 03 00 00 00 02 C4 38"));
    const auto second = port.Receive(9);
    ASSERT_EQ(first.size(), 9u);
    ASSERT_EQ(second.size(), 9u);
    EXPECT_NE(std::vector(first.begin() + 3, first.begin() + 7), std::vector(second.begin() + 3, second.begin() + 7));
}

struct RateCase {
    std::vector<std::string> args;
    unsigned heard;    // a rate the sensor answers at
    unsigned unheard;  // 0: every rate is answered
};

class LineRate : public ::testing::TestWithParam<RateCase> {};

// Silent at another rate, and back in step as soon as the rate is right again.
TEST_P(LineRate, AnswersOnlyAtItsRate) {
    std::vector<std::string> args{"--fixed"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(args, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    ASSERT_TRUE(port.SetRate(GetParam().heard));
    EXPECT_EQ(Transact(port, kQuery, 9), kFixedReply) << "at " << GetParam().heard;
    if (GetParam().unheard != 0) {
        ASSERT_TRUE(port.SetRate(GetParam().unheard));
        EXPECT_EQ(Transact(port, kQuery, 0), "") << "at " << GetParam().unheard;
        ASSERT_TRUE(port.SetRate(GetParam().heard));
        EXPECT_EQ(Transact(port, kQuery, 9), kFixedReply) << "at " << GetParam().heard << " again";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineRate,
                         ::testing::Values(RateCase{{"--baud", "4800"}, 4800, 9600},
                                           RateCase{{"--baud", "9600"}, 9600, 19200},
                                           RateCase{{"--baud", "14400"}, 14400, 9600},
                                           RateCase{{"--baud", "19200"}, 19200, 14400},
                                           RateCase{{"--baud", "14400", "--address", "1,5"}, 14400, 4800},
                                           RateCase{{}, 14400, 0}, RateCase{{}, 4800, 0}));

TEST(SimProcess, NoiseFollowsTheReply) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--noise", "5"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    EXPECT_EQ(Transact(port, kQuery, 9), kFixedReply);
    EXPECT_EQ(port.Receive(5).size(), 5u);
    EXPECT_EQ(port.Receive(1, 100ms).size(), 0u) << "five noise bytes, no more";
}

bool IsStray(std::uint8_t byte) { return std::ranges::find(kStrayBytes, byte) != std::end(kStrayBytes); }

// Stray bytes before each reply sent, none for a dropped one; the seed repeats them.
TEST(SimProcess, StrayBytesComeRightBeforeEachSentReply) {
    std::vector<std::uint8_t> firstStray;
    for (int run = 0; run < 2; ++run) {
        SimProcess sim;
        std::string error;
        ASSERT_TRUE(sim.Start({"--fixed", "--noise-before", "3", "--drop", "2", "--seed", "9"}, error)) << error;
        PtyClient port;
        ASSERT_TRUE(port.Open(sim.DevicePath()));
        std::vector<std::vector<std::uint8_t>> strays;
        for (int request = 0; request < 3; ++request) {
            port.Send(Bytes(kQuery));
            if (request == 1) {
                EXPECT_EQ(Hex(port.Receive(1, kSilence)), "") << "a dropped reply, no stray bytes either";
                continue;
            }
            const std::vector<std::uint8_t> line = port.Receive(12);
            ASSERT_EQ(line.size(), 12u) << Hex(line);
            EXPECT_EQ(Hex(std::span(line).last(9)), kFixedReply);
            strays.emplace_back(line.begin(), line.begin() + 3);
            EXPECT_TRUE(std::ranges::all_of(strays.back(), IsStray)) << Hex(strays.back());
        }
        EXPECT_EQ(Hex(port.Receive(1, 50ms)), "") << "nothing more on the line";
        if (run == 0) {
            firstStray = strays[0];
        } else {
            EXPECT_EQ(strays[0], firstStray) << "the same seed, the same stray bytes";
        }
    }
}

TEST(SimProcess, EchoThenStrayBytesThenTheReply) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--echo", "--noise-before", "2", "--pace", "9600"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kQuery));
    const std::vector<std::uint8_t> line = port.Receive(19);
    ASSERT_EQ(line.size(), 19u) << Hex(line);
    EXPECT_EQ(Hex(std::span(line).first(8)), kQuery);
    EXPECT_TRUE(std::ranges::all_of(std::span(line).subspan(8, 2), IsStray)) << Hex(line);
    EXPECT_EQ(Hex(std::span(line).last(9)), kFixedReply);
}

// Held, not lost: nothing comes before the latency is over, then all of it.
TEST(SimProcess, LatencyHoldsTheEchoAndTheReply) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--echo", "--latency", "400"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kQuery));
    EXPECT_EQ(Hex(port.Receive(1, 200ms)), "") << "the echo too is held";
    EXPECT_EQ(Hex(port.Receive(17)), kEchoedQuery);
}

// Paced, the echo and the reply are written apart; only a reply is stamped.
TEST(SimProcess, StampsRepliesNotEchoes) {
    TempFolder folder;
    const std::string stamps = folder.Path() + "/stamps";
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--echo", "--pace", "9600", "--stamps", stamps}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    EXPECT_EQ(Transact(port, kQuery, 17), kEchoedQuery);
    EXPECT_EQ(Transact(port, "02 03 00 00 00 02 C4 38", 8), "02 03 00 00 00 02 C4 38");
    EXPECT_EQ(Transact(port, kQuery, 17), kEchoedQuery);
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    std::ifstream file(stamps);
    int lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    EXPECT_EQ(lines, 2);
}

TEST(SimProcess, StaggeredSensorsAnswerTheReadAddressRequestInTurn) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--address", "1,5,9", "--stagger", "300"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kReadAddress));
    EXPECT_EQ(Hex(port.ReceiveSome()), "01 25 02 00 01 72 CC") << "the first reply comes whole and alone";
    EXPECT_EQ(Hex(port.Receive(14)), "05 25 02 00 05 82 CF 09 25 02 00 09 92 CB");
}

TEST(SimProcess, PiecesArriveApart) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--pieces", "3", "--gap", "300"}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kQuery));
    std::vector<std::uint8_t> received = port.ReceiveSome();
    EXPECT_EQ(received.size(), 3u) << "the first piece comes alone";
    const auto rest = port.Receive(9 - received.size());
    received.insert(received.end(), rest.begin(), rest.end());
    EXPECT_EQ(Hex(received), kFixedReply);
}

TEST(SimProcess, DriftingValuesArePlausible) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({}, error)) << error;
    PtyClient port;
    ASSERT_TRUE(port.Open(sim.DevicePath()));
    port.Send(Bytes(kQuery));
    const auto reply = port.Receive(9);
    ASSERT_EQ(reply.size(), 9u);
    const int temperature = reply[3] << 8 | reply[4];
    const int humidity = reply[5] << 8 | reply[6];
    EXPECT_GE(temperature, 2300);
    EXPECT_LE(temperature, 2700);
    EXPECT_GE(humidity, 4000);
    EXPECT_LE(humidity, 6000);
}

TEST(SimProcess, HelpListsEveryOption) {
    const ProgramRun run = RunToEnd({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--address", "--baud", "--link", "--fixed", "--temp", "--hum", "--invalid", "--pace",
                               "--drop", "--bad-crc", "--pieces", "--gap", "--noise", "--exit-after", "--seed",
                               "--verbose", "--echo", "--noise-before", "--latency", "--stagger"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

TEST(SimProcess, RefusesABadCommandLine) {
    const ProgramRun run = RunToEnd({"--drop", "x"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--drop"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qh::sim::test
