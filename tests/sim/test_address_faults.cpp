// Faults of one sensor on a bus: what --silent and --corrupt take, and what
// they do to that sensor's replies only, within their time.
#include <gtest/gtest.h>

#include "sim/address_faults.h"
#include "sim/sim_options.h"

namespace qh::sim {
namespace {

using namespace std::chrono_literals;
using Kind = AddressFault::Kind;

TEST(AddressFaults, TextsTakenAndRefused) {
    const auto always = ParseAddressFault("5", Kind::Silent);
    ASSERT_TRUE(always);
    EXPECT_EQ(always->address, 5);
    EXPECT_EQ(always->from, 0ms);
    EXPECT_FALSE(always->until);
    const auto window = ParseAddressFault("9@3000-6000", Kind::BadCrc);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->kind, Kind::BadCrc);
    EXPECT_EQ(window->from, 3000ms);
    EXPECT_EQ(window->until, 6000ms);
    EXPECT_EQ(ParseAddressFault("2@100", Kind::Silent)->from, 100ms);
    for (const char* bad : {"", "250", "-1", "5@", "5@x", "5@300-200", "5@300-300", "5@1-", "a@1"})
        EXPECT_FALSE(ParseAddressFault(bad, Kind::Silent)) << bad;
}

TEST(AddressFaults, OnlyTheAddressAndOnlyWithinItsTime) {
    const std::vector<AddressFault> faults{*ParseAddressFault("5@1000-2000", Kind::Silent),
                                           *ParseAddressFault("7@1000", Kind::BadCrc)};
    const std::vector<std::uint8_t> reply{0x05, 0x03, 0x02, 0x09, 0xE2, 0xAB, 0xCD};
    EXPECT_EQ(ApplyAddressFaults(faults, 5, 999ms, reply), reply);
    EXPECT_TRUE(ApplyAddressFaults(faults, 5, 1000ms, reply).empty());
    EXPECT_TRUE(ApplyAddressFaults(faults, 5, 1999ms, reply).empty());
    EXPECT_EQ(ApplyAddressFaults(faults, 5, 2000ms, reply), reply);
    EXPECT_EQ(ApplyAddressFaults(faults, 6, 1500ms, reply), reply);
    std::vector<std::uint8_t> spoiled = reply;
    spoiled[5] ^= 0xFF;
    EXPECT_EQ(ApplyAddressFaults(faults, 7, 1500ms, reply), spoiled);
    EXPECT_EQ(ApplyAddressFaults(faults, 7, 999ms, reply), reply);
}

TEST(AddressFaults, OptionsOfTheSimulator) {
    const std::string_view args[] = {"--address", "1,5,7", "--silent", "5@2000", "--corrupt", "7"};
    const ParsedOptions parsed = ParseOptions(args);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.options.addressFaults.size(), 2u);
    EXPECT_EQ(parsed.options.addressFaults[0].kind, Kind::Silent);
    EXPECT_EQ(parsed.options.addressFaults[1].kind, Kind::BadCrc);
    const std::string_view bad[] = {"--silent", "5@later"};
    EXPECT_EQ(ParseOptions(bad).error, "bad value for --silent: 5@later");
}

}  // namespace
}  // namespace qh::sim
