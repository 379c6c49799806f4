// Requests and the device's replies; expected CRCs were computed apart from
// the code under test.

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "sim/readings.h"
#include "sim/sensor_model.h"

namespace qh::sim::test {
namespace {

SensorModel FixedSensor(std::uint8_t address = 1) {
    SensorModel model(address);
    model.SetRegister(0, 2530);
    model.SetRegister(1, 4500);
    return model;
}

struct ReplyCase {
    const char* what;
    const char* request;
    const char* reply;  // "" for no answer
};

class SensorReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SensorReplies, AnswersAsAModbusDevice) {
    SensorModel model = FixedSensor();
    EXPECT_EQ(Hex(model.Handle(Bytes(GetParam().request))), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SensorReplies,
    ::testing::Values(
        ReplyCase{"both registers", "01 03 00 00 00 02 C4 0B", "01 03 04 09 E2 11 94 54 66"},
        ReplyCase{"temperature only", "01 03 00 00 00 01 84 0A", "01 03 02 09 E2 3E 5D"},
        ReplyCase{"humidity only", "01 03 00 01 00 01 D5 CA", "01 03 02 11 94 B5 BB"},
        ReplyCase{"start 1, two registers", "01 03 00 01 00 02 95 CB", "01 83 02 C0 F1"},
        ReplyCase{"start 2", "01 03 00 02 00 01 25 CA", "01 83 02 C0 F1"},
        ReplyCase{"three registers", "01 03 00 00 00 03 05 CB", "01 83 02 C0 F1"},
        ReplyCase{"no register", "01 03 00 00 00 00 45 CA", "01 83 03 01 31"},
        ReplyCase{"count above 125", "01 03 00 00 00 80 44 6A", "01 83 03 01 31"},
        ReplyCase{"function 4", "01 04 00 00 00 02 71 CB", "01 84 01 82 C0"},
        ReplyCase{"another device", "02 03 00 00 00 02 C4 38", ""},
        ReplyCase{"broadcast address 0", "00 03 00 00 00 02 C5 DA", ""},
        ReplyCase{"query sent to 250", "FA 03 00 00 00 02 D1 80", ""},
        ReplyCase{"wrong CRC low byte", "01 03 00 00 00 02 C5 0B", ""},
        ReplyCase{"wrong CRC high byte", "01 03 00 00 00 02 C4 0A", ""},
        ReplyCase{"short frame", "01 03 00 00 00 02 C4", ""},
        ReplyCase{"read address", "FA 25 02 00 00 01 99 FE", "01 25 02 00 01 72 CC"},
        ReplyCase{"read address, other content", "FA 25 02 00 00 02 D9 FF", ""},
        ReplyCase{"change 1 to 2", "01 06 0B 00 00 02 0A 2F", "02 06 0B 02 67 6C"},
        ReplyCase{"change 1 to 249", "01 06 0B 00 00 F9 4B AC", "F9 06 0B F9 17 CB"},
        ReplyCase{"change 1 to 0", "01 06 0B 00 00 00 8B EE", "00 06 0B 00 E7 15"},
        ReplyCase{"change 1 to 250", "01 06 0B 00 00 FA 0B AD", "01 86 03 02 61"},
        ReplyCase{"change to 258", "01 06 0B 00 01 02 0B BF", "01 86 03 02 61"},
        ReplyCase{"write another register", "01 06 0C 00 00 02 0B 5B", "01 86 02 C3 A1"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(SensorModel, KeepsTheNewAddressAfterAChange) {
    SensorModel model = FixedSensor(1);
    ASSERT_EQ(Hex(model.Handle(Bytes("01 06 0B 00 00 02 0A 2F"))), "02 06 0B 02 67 6C");

    EXPECT_EQ(model.Address(), 2);
    EXPECT_EQ(Hex(model.Handle(Bytes("02 03 00 00 00 02 C4 38"))), "02 03 04 09 E2 11 94 67 66");
    EXPECT_EQ(Hex(model.Handle(Bytes("01 03 00 00 00 02 C4 0B"))), "");
    EXPECT_EQ(Hex(model.Handle(Bytes("FA 25 02 00 00 01 99 FE"))), "02 25 02 00 02 76 CD");
    // The old address no longer changes anything.
    EXPECT_EQ(Hex(model.Handle(Bytes("01 06 0B 00 00 02 0A 2F"))), "");
}

TEST(SensorModel, RefusedChangeKeepsTheAddress) {
    SensorModel model = FixedSensor(1);
    model.Handle(Bytes("01 06 0B 00 00 FA 0B AD"));
    model.Handle(Bytes("01 06 0C 00 00 02 0B 5B"));
    EXPECT_EQ(model.Address(), 1);
    EXPECT_EQ(Hex(model.Handle(Bytes("01 03 00 00 00 02 C4 0B"))), "01 03 04 09 E2 11 94 54 66");
}

TEST(SensorModel, AnyAddressAnswersTheReadAddressRequest) {
    SensorModel model = FixedSensor(10);
    EXPECT_EQ(Hex(model.Handle(Bytes("FA 25 02 00 00 01 99 FE"))), "0A 25 02 00 0A 96 CA");
}

struct RegisterCase {
    Readings readings;
    std::array<bool, kRegisterCount> invalid;
    const char* reply;
};

class RegisterEncoding : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(RegisterEncoding, RepliesCarryTwosComplementHighByteFirst) {
    SensorModel model(1);
    const auto values = RegisterValues(GetParam().readings, GetParam().invalid);
    model.SetRegister(0, values[0]);
    model.SetRegister(1, values[1]);
    EXPECT_EQ(Hex(model.Handle(Bytes("01 03 00 00 00 02 C4 0B"))), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisterEncoding,
    ::testing::Values(RegisterCase{{2530, 4500}, {false, false}, "01 03 04 09 E2 11 94 54 66"},
                      RegisterCase{{-200, 4500}, {false, true}, "01 03 04 FF 38 FF FF 4A 5A"},
                      RegisterCase{{-200, 4500}, {false, false}, "01 03 04 FF 38 11 94 46 15"},
                      RegisterCase{{20000, -45535}, {false, false}, "01 03 04 4E 20 4E 21 19 69"},
                      RegisterCase{{0, 0}, {false, false}, "01 03 04 00 00 00 00 FA 33"}));

TEST(Registers, NegativeHundredthsAreTwosComplement) {
    EXPECT_EQ(ToRegister(-200), 65336);
    EXPECT_EQ(ToRegister(-1), 65535);
    EXPECT_EQ(ToRegister(kLowestHundredths), 20001);
    EXPECT_EQ(ToRegister(kHighestHundredths), 20000);
}

}  // namespace
}  // namespace qh::sim::test
