// Several sensors on one line, and what the line shows when they answer at
// once. The two-byte collision below was worked out by hand, bit by bit.

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "sim/line_collision.h"
#include "sim/sensor_bus.h"

namespace qh::sim::test {
namespace {

constexpr const char* kReadAddress = "FA 25 02 00 00 01 99 FE";

std::vector<std::uint8_t> ReadAddressReply(std::uint8_t address) {
    std::vector<std::uint8_t> reply{address, 0x25, 0x02, 0x00, address};
    AppendCrc(reply);
    return reply;
}

class LoneReply : public ::testing::TestWithParam<const char*> {};

// A reply with a silent partner goes through the line model and the UART
// receiver unchanged.
TEST_P(LoneReply, ComesThroughTheLineUnchanged) {
    const std::vector<std::vector<std::uint8_t>> replies{Bytes(GetParam()), {}};
    EXPECT_EQ(Hex(CollideOnLine(replies)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, LoneReply,
                         ::testing::Values("01 03 04 09 E2 11 94 54 66", "01 25 02 00 01 72 CC", "00 00 00", "FF FF",
                                           "55 AA 80 01"));

struct CollisionCase {
    const char* first;
    const char* second;
    const char* line;
};

class TwoReplies : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(TwoReplies, OverlapAsTheLineCarriesThem) {
    const std::vector<std::vector<std::uint8_t>> replies{Bytes(GetParam().first), Bytes(GetParam().second)};
    EXPECT_EQ(Hex(CollideOnLine(replies)), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TwoReplies,
    ::testing::Values(
        // The second start bit (3 bits late) lands on data bit 2 of the first byte.
        CollisionCase{"FF", "FF", "FB"},
        // Both start bits and zeros hold the line low past the first stop bit:
        // a framing error, delivered as 00, and nothing after it.
        CollisionCase{"00", "00", "00"},
        // A one-byte reply under a longer one: from its end on the longer reads as sent.
        CollisionCase{"FF FF", "FF", "FB FF"}));

TEST(Collision, OfAnyTwoReadAddressRepliesIsShorterThanAReply) {
    for (int a = 0; a <= kHighestAssignableAddress; ++a) {
        for (int b = a + 1; b <= kHighestAssignableAddress; ++b) {
            const std::vector<std::vector<std::uint8_t>> replies{ReadAddressReply(static_cast<std::uint8_t>(a)),
                                                                 ReadAddressReply(static_cast<std::uint8_t>(b))};
            const std::size_t size = CollideOnLine(replies).size();
            ASSERT_GT(size, 0u) << a << " and " << b;
            ASSERT_LT(size, replies[0].size()) << a << " and " << b;
        }
    }
}

SensorBus BusOf(std::vector<std::uint8_t> addresses) {
    SensorBus bus(addresses);
    for (std::size_t i = 0; i < bus.Size(); ++i) {
        bus.Sensor(i).SetRegister(0, static_cast<std::uint16_t>(0x0100 + i));  // each its own reading
        bus.Sensor(i).SetRegister(1, 0x1194);
    }
    return bus;
}

struct BusCase {
    const char* what;
    const char* request;
    const char* reply;  // "" for silence
};

class ThreeSensors : public ::testing::TestWithParam<BusCase> {};

TEST_P(ThreeSensors, OnlyTheAddressedOneAnswers) {
    SensorBus bus = BusOf({1, 5, 9});
    EXPECT_EQ(Hex(bus.Handle(Bytes(GetParam().request))), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreeSensors,
    ::testing::Values(BusCase{"first", "01 03 00 00 00 01 84 0A", "01 03 02 01 00 B9 D4"},
                      BusCase{"second", "05 03 00 00 00 01 85 8E", "05 03 02 01 01 89 D4"},
                      BusCase{"third", "09 03 00 00 00 01 85 42", "09 03 02 01 02 D9 D4"},
                      BusCase{"nobody there", "07 03 00 00 00 01 84 6C", ""},
                      BusCase{"exception from one", "05 04 00 00 00 01 30 4E", "05 84 01 C3 01"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(SensorBus, OneSensorAnswersTheReadAddressRequestClearly) {
    SensorBus bus = BusOf({17});
    EXPECT_EQ(bus.Handle(Bytes(kReadAddress)), ReadAddressReply(17));
}

TEST(SensorBus, SeveralSensorsGarbleTheReadAddressReply) {
    SensorBus bus = BusOf({1, 5, 9});
    const std::vector<std::uint8_t> line = bus.Handle(Bytes(kReadAddress));
    EXPECT_FALSE(line.empty()) << "the line is not silent";
    EXPECT_LT(line.size(), ReadAddressReply(1).size());
    EXPECT_FALSE(HasValidCrc(line)) << Hex(line);
}

TEST(SensorBus, AnAddressChangeMovesOnlyTheAddressedSensor) {
    SensorBus bus = BusOf({1, 5, 9});
    EXPECT_EQ(Hex(bus.Handle(Bytes("05 06 0B 00 00 06 0A 68"))), "06 06 0B 06 67 9F");
    EXPECT_EQ(bus.Sensor(0).Address(), 1);
    EXPECT_EQ(bus.Sensor(1).Address(), 6);
    EXPECT_EQ(bus.Sensor(2).Address(), 9);
    EXPECT_EQ(Hex(bus.Handle(Bytes("05 03 00 00 00 01 85 8E"))), "");
    EXPECT_EQ(Hex(bus.Handle(Bytes("06 03 00 00 00 01 85 BD"))), "06 03 02 01 01 CD D4");
}

}  // namespace
}  // namespace qh::sim::test
