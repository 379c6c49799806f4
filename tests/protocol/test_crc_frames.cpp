// CRC-16/MODBUS, the three request frames and their hex renderings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/frames.h"
#include "protocol/hex_text.h"

namespace qh {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The plain eight-shifts-per-byte procedure, kept here as the reference for
// the table-driven one.
std::uint16_t BitwiseCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        reg ^= b;
        for (int i = 0; i < 8; ++i) reg = (reg & 1) ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001) : static_cast<std::uint16_t>(reg >> 1);
    }
    return reg;
}

TEST(Crc16, CheckValueOverTheNineDigits) {
    const auto digits = Bytes("123456789");
    EXPECT_EQ(Crc16Value(digits), 0x4B37);
    const CrcBytes crc = Crc16(digits, 8);
    EXPECT_EQ(crc.HiByte, 0x37);  // low-order byte, despite the name
    EXPECT_EQ(crc.LoByte, 0x4B);
}

TEST(Crc16, LastIndexBoundsTheBytesCovered) {
    const auto digits = Bytes("123456789");
    const CrcBytes none = Crc16(digits, -1);
    EXPECT_EQ(none.HiByte, 0xFF);
    EXPECT_EQ(none.LoByte, 0xFF);
    const CrcBytes negative = Crc16(digits, INT16_MIN);
    EXPECT_EQ(negative.HiByte, 0xFF);
    EXPECT_EQ(negative.LoByte, 0xFF);

    const CrcBytes firstFive = Crc16(digits, 4);
    const std::uint16_t expected = Crc16Value(std::span(digits).first(5));
    EXPECT_EQ(firstFive.HiByte, expected & 0xFF);
    EXPECT_EQ(firstFive.LoByte, expected >> 8);

    // j beyond the end covers the whole sequence and reads nothing more
    const CrcBytes beyond = Crc16(digits, INT16_MAX);
    EXPECT_EQ(beyond.HiByte, 0x37);
    EXPECT_EQ(beyond.LoByte, 0x4B);
    const CrcBytes empty = Crc16(std::span<const std::uint8_t>(), 5);
    EXPECT_EQ(empty.HiByte, 0xFF);
    EXPECT_EQ(empty.LoByte, 0xFF);
}

TEST(Crc16, IndexFiveIgnoresTheCrcBytesOfAFrame) {
    Frame a{0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    Frame b = a;
    b[6] = 0x12;
    b[7] = 0x34;
    const CrcBytes ca = Crc16(a, 5);
    const CrcBytes cb = Crc16(b, 5);
    EXPECT_EQ(ca.HiByte, 0xC4);
    EXPECT_EQ(ca.LoByte, 0x38);
    EXPECT_EQ(cb.HiByte, ca.HiByte);
    EXPECT_EQ(cb.LoByte, ca.LoByte);
}

TEST(Crc16, TableAgreesWithBitwiseProcedureOnRandomData) {
    std::mt19937 rng(7421);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length(rng)));
        for (auto& b : data) b = static_cast<std::uint8_t>(byte(rng));
        ASSERT_EQ(Crc16Value(data), BitwiseCrc(data)) << "round " << round;
    }
}

TEST(Crc16, FrameWithItsCrcLowByteFirstChecksToZero) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        Frame content{};
        for (int i = 0; i < 6; ++i) content[i] = static_cast<std::uint8_t>(byte(rng));
        const Frame frame = Sealed(content);
        ASSERT_EQ(Crc16Value(frame), 0) << CommandText(frame);
        // any single flipped bit is caught
        Frame damaged = frame;
        damaged[static_cast<std::size_t>(round % 8)] ^= static_cast<std::uint8_t>(1u << (round / 8 % 8));
        ASSERT_NE(Crc16Value(damaged), 0) << CommandText(damaged);
    }
}

struct FrameCase {
    const char* name;
    Frame frame;
    const char* commandText;
};

class WorkedFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WorkedFrames, SealsToTheKnownBytesAndText) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(CommandText(c.frame), c.commandText);
    // the CRC bytes as the window copies them: HiByte to byte 6, LoByte to byte 7
    const CrcBytes crc = Crc16(c.frame, 5);
    Frame byHand = c.frame;
    byHand[6] = crc.HiByte;
    byHand[7] = crc.LoByte;
    EXPECT_EQ(CommandText(byHand), c.commandText);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WorkedFrames,
    ::testing::Values(
        FrameCase{"Query_Dev2_Fn3_Start0_Two", Sealed(MeasurementQueryContent(2, 3, 0, 2)), "02 03 00 00 00 02 C4 38 "},
        FrameCase{"Query_Dev1_Fn3_Start0_Two", Sealed(MeasurementQueryContent(1, 3, 0, 2)), "01 03 00 00 00 02 C4 0B "},
        FrameCase{"Query_Dev1_Fn3_Start0_One", Sealed(MeasurementQueryContent(1, 3, 0, 1)), "01 03 00 00 00 01 84 0A "},
        FrameCase{"Query_Dev2_Fn3_Start1_One", Sealed(MeasurementQueryContent(2, 3, 1, 1)), "02 03 00 01 00 01 D5 F9 "},
        FrameCase{"ReadAddress", Sealed(ReadAddressContent()), "FA 25 02 00 00 01 99 FE "},
        FrameCase{"ChangeAddress_1_to_2", Sealed(ChangeAddressContent(1, 2)), "01 06 0B 00 00 02 0A 2F "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frames, ContentBuildersLeaveTheCrcBytesZero) {
    EXPECT_EQ(CommandText(MeasurementQueryContent(0xFF, 0x10, 0xFF, 2)), "FF 10 00 FF 00 02 00 00 ");
    EXPECT_EQ(CommandText(ReadAddressContent()), "FA 25 02 00 00 01 00 00 ");
    EXPECT_EQ(CommandText(ChangeAddressContent(10, 15)), "0A 06 0B 00 00 0F 00 00 ");
}

TEST(Frames, ChangeAddressShowsSmallAddressesAsTwoDigits) {
    const std::string text = CommandText(Sealed(ChangeAddressContent(10, 15)));
    EXPECT_EQ(text.substr(0, 18), "0A 06 0B 00 00 0F ");
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(Crc16Value(Sealed(ChangeAddressContent(10, 15))), 0);
}

TEST(Frames, ReplyLengthsAndThresholds) {
    EXPECT_EQ(MeasurementReplyLen(1), 7);
    EXPECT_EQ(MeasurementReplyLen(2), 9);
    EXPECT_EQ(kReadAddressReplyLen, 7);
    EXPECT_EQ(kReadAddressThreshold, 6);
    EXPECT_EQ(kChangeAddressReplyLen, 6);
}

TEST(FormatHex, TwoUpperCaseDigits) {
    const std::pair<int, const char*> cases[] = {
        {0, "00"}, {9, "09"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {171, "AB"}, {254, "FE"}, {255, "FF"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatHex(static_cast<std::uint8_t>(value)), text) << value;
}

TEST(FormatHex, EveryByteRoundTrips) {
    for (int v = 0; v < 256; ++v) {
        const std::string text = FormatHex(static_cast<std::uint8_t>(v));
        ASSERT_EQ(text.size(), 2u);
        for (const char c : text) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
        ASSERT_EQ(std::stoi(text, nullptr, 16), v);
    }
}

TEST(HexTexts, CommandAndReceiveTextLayout) {
    const std::vector<std::uint8_t> reply{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66};
    EXPECT_EQ(ReceiveText(reply), " 01 03 04 09 E2 11 94 54 66");
    EXPECT_EQ(CommandText(reply), "01 03 04 09 E2 11 94 54 66 ");
    EXPECT_EQ(ReceiveText({}), "");
    EXPECT_EQ(CommandText({}), "");
    const std::vector<std::uint8_t> one{0x0A};
    EXPECT_EQ(ReceiveText(one), " 0A");
}

}  // namespace
}  // namespace qh
