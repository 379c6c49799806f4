#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_options.h"

namespace qh::sim::test {
namespace {

using std::chrono::milliseconds;

ParsedOptions Parse(std::vector<std::string_view> args) { return ParseOptions(args); }

struct AcceptedCase {
    std::vector<std::string_view> args;
    std::function<void(const SimOptions&)> check;
};

class Accepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, SetsTheOption) {
    const ParsedOptions parsed = Parse(GetParam().args);
    ASSERT_EQ(parsed.error, "");
    GetParam().check(parsed.options);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Accepted,
    ::testing::Values(
        AcceptedCase{{},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.addresses, std::vector<std::uint8_t>{1});
                         EXPECT_FALSE(o.baud.has_value()) << "any rate is answered";
                         EXPECT_FALSE(o.fixed.has_value());
                         EXPECT_EQ(o.link, "");
                         EXPECT_EQ(o.paceBaud, 0u);
                         EXPECT_EQ(o.faults.pieces, 1u);
                         EXPECT_FALSE(o.exitAfter.has_value());
                         EXPECT_FALSE(o.echo);
                         EXPECT_EQ(o.faults.strayBytesBefore, 0u);
                         EXPECT_EQ(o.latency, milliseconds(0));
                         EXPECT_FALSE(o.stagger.has_value()) << "several replies collide by default";
                     }},
        AcceptedCase{{"--address", "0"}, [](const SimOptions& o) { EXPECT_EQ(o.addresses, std::vector<std::uint8_t>{0}); }},
        AcceptedCase{{"--address", "249"}, [](const SimOptions& o) { EXPECT_EQ(o.addresses, std::vector<std::uint8_t>{249}); }},
        AcceptedCase{{"--address", "9,1,5"},
                     [](const SimOptions& o) { EXPECT_EQ(o.addresses, (std::vector<std::uint8_t>{9, 1, 5})); }},
        AcceptedCase{{"--address", "0,249"},
                     [](const SimOptions& o) { EXPECT_EQ(o.addresses, (std::vector<std::uint8_t>{0, 249})); }},
        AcceptedCase{{"--baud", "14400"}, [](const SimOptions& o) { EXPECT_EQ(o.baud, 14400u); }},
        AcceptedCase{{"--link", "build/ports/COM1"}, [](const SimOptions& o) { EXPECT_EQ(o.link, "build/ports/COM1"); }},
        AcceptedCase{{"--fixed"},
                     [](const SimOptions& o) {
                         ASSERT_TRUE(o.fixed.has_value());
                         EXPECT_EQ(o.fixed->temperature, 2530);
                         EXPECT_EQ(o.fixed->humidity, 4500);
                     }},
        AcceptedCase{{"--temp", "-2.00"},
                     [](const SimOptions& o) {
                         ASSERT_TRUE(o.fixed.has_value());
                         EXPECT_EQ(o.fixed->temperature, -200);
                         EXPECT_EQ(o.fixed->humidity, 4500) << "the other value keeps its fixed default";
                         EXPECT_EQ(RegisterValues(*o.fixed, o.invalid)[0], 65336);
                     }},
        AcceptedCase{{"--hum", "55.5", "--temp", "21.35"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.fixed->temperature, 2135);
                         EXPECT_EQ(o.fixed->humidity, 5550);
                     }},
        AcceptedCase{{"--temp", "200", "--hum", "-455.35"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.fixed->temperature, 20000);
                         EXPECT_EQ(o.fixed->humidity, -45535);
                     }},
        AcceptedCase{{"--invalid", "1"},
                     [](const SimOptions& o) {
                         EXPECT_FALSE(o.invalid[0]);
                         EXPECT_TRUE(o.invalid[1]);
                     }},
        AcceptedCase{{"--invalid", "0", "--invalid", "1"},
                     [](const SimOptions& o) { EXPECT_TRUE(o.invalid[0] && o.invalid[1]); }},
        AcceptedCase{{"--pace", "19200"}, [](const SimOptions& o) { EXPECT_EQ(o.paceBaud, 19200u); }},
        AcceptedCase{{"--pace", "9600", "--wire"}, [](const SimOptions& o) { EXPECT_TRUE(o.wire); }},
        AcceptedCase{{"--drop", "3", "--bad-crc", "5"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.faults.dropEvery, 3u);
                         EXPECT_EQ(o.faults.badCrcEvery, 5u);
                     }},
        AcceptedCase{{"--pieces", "3"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.faults.pieces, 3u);
                         EXPECT_EQ(o.faults.gap, milliseconds(20)) << "pieces without --gap get a default gap";
                     }},
        AcceptedCase{{"--gap", "0", "--pieces", "2"}, [](const SimOptions& o) { EXPECT_EQ(o.faults.gap, milliseconds(0)); }},
        AcceptedCase{{"--noise", "4"}, [](const SimOptions& o) { EXPECT_EQ(o.faults.noiseBytes, 4u); }},
        AcceptedCase{{"--echo"},
                     [](const SimOptions& o) {
                         EXPECT_TRUE(o.echo);
                         EXPECT_EQ(o.paceBaud, 0u) << "an echo needs no pacing";
                     }},
        AcceptedCase{{"--noise-before", "1"}, [](const SimOptions& o) { EXPECT_EQ(o.faults.strayBytesBefore, 1u); }},
        AcceptedCase{{"--noise-before", "4096", "--noise", "2"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.faults.strayBytesBefore, 4096u);
                         EXPECT_EQ(o.faults.noiseBytes, 2u) << "noise before and after are apart";
                     }},
        AcceptedCase{{"--latency", "16"}, [](const SimOptions& o) { EXPECT_EQ(o.latency, milliseconds(16)); }},
        AcceptedCase{{"--latency", "0"}, [](const SimOptions& o) { EXPECT_EQ(o.latency, milliseconds(0)); }},
        AcceptedCase{{"--latency", "60000"}, [](const SimOptions& o) { EXPECT_EQ(o.latency, milliseconds(60000)); }},
        AcceptedCase{{"--address", "3,5", "--stagger", "25"},
                     [](const SimOptions& o) { EXPECT_EQ(o.stagger, milliseconds(25)); }},
        AcceptedCase{{"--stagger", "0"},
                     [](const SimOptions& o) {
                         EXPECT_EQ(o.stagger, milliseconds(0)) << "back to back is still taking turns";
                     }},
        AcceptedCase{{"--stagger", "60000"}, [](const SimOptions& o) { EXPECT_EQ(o.stagger, milliseconds(60000)); }},
        AcceptedCase{{"--exit-after", "1500"}, [](const SimOptions& o) { EXPECT_EQ(o.exitAfter, milliseconds(1500)); }},
        AcceptedCase{{"--seed", "4294967295"}, [](const SimOptions& o) { EXPECT_EQ(o.seed, 4294967295u); }},
        AcceptedCase{{"-v", "-h"},
                     [](const SimOptions& o) {
                         EXPECT_TRUE(o.verbose);
                         EXPECT_TRUE(o.help);
                     }}));

class Refused : public ::testing::TestWithParam<std::vector<std::string_view>> {};

TEST_P(Refused, SaysWhatIsWrong) {
    const ParsedOptions parsed = Parse(GetParam());
    EXPECT_NE(parsed.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(std::vector<std::string_view>{"--bogus"}, std::vector<std::string_view>{"--address"},
                      std::vector<std::string_view>{"--address", "250"}, std::vector<std::string_view>{"--address", "-1"},
                      std::vector<std::string_view>{"--address", "1x"}, std::vector<std::string_view>{"--temp", "abc"},
                      std::vector<std::string_view>{"--temp", "200.01"}, std::vector<std::string_view>{"--hum", "-455.36"},
                      std::vector<std::string_view>{"--temp", "nan"}, std::vector<std::string_view>{"--invalid", "2"},
                      std::vector<std::string_view>{"--pace", "0"}, std::vector<std::string_view>{"--drop", "0"},
                      std::vector<std::string_view>{"--bad-crc", "-3"}, std::vector<std::string_view>{"--pieces", "0"},
                      std::vector<std::string_view>{"--gap", "-1"}, std::vector<std::string_view>{"--noise", "0"},
                      std::vector<std::string_view>{"--exit-after", "soon"}, std::vector<std::string_view>{"--link", ""},
                      std::vector<std::string_view>{"--fixed", "extra"}, std::vector<std::string_view>{"--address", "1,"},
                      std::vector<std::string_view>{"--address", ",1"}, std::vector<std::string_view>{"--address", "1,,2"},
                      std::vector<std::string_view>{"--address", "1,250"}, std::vector<std::string_view>{"--address", "5,5"},
                      std::vector<std::string_view>{"--address", "1;2"}, std::vector<std::string_view>{"--baud"},
                      std::vector<std::string_view>{"--baud", "0"}, std::vector<std::string_view>{"--baud", "9600.0"},
                      std::vector<std::string_view>{"--wire"}, std::vector<std::string_view>{"--echo", "yes"},
                      std::vector<std::string_view>{"--noise-before"},
                      std::vector<std::string_view>{"--noise-before", "0"},
                      std::vector<std::string_view>{"--noise-before", "4097"},
                      std::vector<std::string_view>{"--noise-before", "2x"}, std::vector<std::string_view>{"--latency"},
                      std::vector<std::string_view>{"--latency", "-1"},
                      std::vector<std::string_view>{"--latency", "60001"},
                      std::vector<std::string_view>{"--latency", "16ms"},
                      std::vector<std::string_view>{"--latency", "1.5"}, std::vector<std::string_view>{"--stagger"},
                      std::vector<std::string_view>{"--stagger", "-5"},
                      std::vector<std::string_view>{"--stagger", "60001"},
                      std::vector<std::string_view>{"--stagger", ""}));

// The messages name the option and the value refused, as main prints them.
struct MessageCase {
    std::vector<std::string_view> args;
    std::string error;
};

class RefusedMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RefusedMessage, NamesTheOptionAndValue) { EXPECT_EQ(Parse(GetParam().args).error, GetParam().error); }

INSTANTIATE_TEST_SUITE_P(Table, RefusedMessage,
                         ::testing::Values(MessageCase{{"--noise-before", "0"}, "bad value for --noise-before: 0"},
                                           MessageCase{{"--latency", "60001"}, "bad value for --latency: 60001"},
                                           MessageCase{{"--stagger", "soon"}, "bad value for --stagger: soon"},
                                           MessageCase{{"--echo", "--stagger"}, "--stagger needs a value"},
                                           MessageCase{{"--latency"}, "--latency needs a value"},
                                           MessageCase{{"--echo=on"}, "unknown option --echo=on"}));

TEST(HelpText, ListsEveryOption) {
    const std::string help = HelpText("qh7421d-sim");
    for (const char* option : {"--address", "--baud", "--link", "--fixed", "--temp", "--hum", "--invalid", "--pace", "--wire", "--drop",
                               "--bad-crc", "--pieces", "--gap", "--noise", "--exit-after", "--seed", "--verbose",
                               "--help", "--echo", "--noise-before", "--latency", "--stagger"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace qh::sim::test
