// The measurement query and the decoding of its reply with the window's options.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include <string>
#include <vector>

#include "engine/measurement.h"
#include "framing/rtu_framing.h"

namespace qh {
namespace {

std::vector<std::uint8_t> Reply(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

TEST(DecodeMeasurement, TheWindowsMeaningOfTheOptions) {
    const struct {
        const char* name;
        const char* reply;
        MeasurementOptions options;
        const char* temperature;
        const char* humidity;
        bool humidityInvalid;
        std::optional<double> temperatureValue;  // the number every output takes
        std::optional<double> humidityValue;
    } cases[] = {
        {"plain", "01030409E211945466", {}, "25.30", "45.00", false, 25.3, 45.0},
        {"corrections", "01030409E211945466", {0, 2, "-0.5", "2"}, "24.80", "47.00", false, 24.8, 47.0},
        {"negative_and_invalid", "010304FF38FFFF4A5A", {0, 2, "1", "0"}, "-2.00", "0", true, -2.0, std::nullopt},
        {"one_register_from_start_1", "0103021194B5BB", {1, 1, "0", "0"}, "45.00", "", false, 45.0, std::nullopt},
        // Beyond a double's digits the text stays exact; the number is the nearest double.
        {"huge_correction", "01030409E211945466", {0, 2, "1e20", "0"}, "100000000000000000025.30", "45.00", false,
         1e20, 45.0},
    };
    for (const auto& c : cases) {
        const Readings readings = DecodeMeasurement(Reply(c.reply), c.options);
        EXPECT_EQ(readings.temperature.shown, c.temperature) << c.name;
        EXPECT_EQ(readings.humidity.shown, c.humidity) << c.name;
        EXPECT_EQ(readings.humidity.invalid, c.humidityInvalid) << c.name;
        EXPECT_EQ(readings.temperature.value, c.temperatureValue) << c.name;
        EXPECT_EQ(readings.humidity.value, c.humidityValue) << c.name;
    }
    const Readings one = DecodeMeasurement(Reply("0103021194B5BB"), {1, 1, "0", "0"});
    EXPECT_EQ(one.register0, std::optional<std::uint16_t>(4500));
    EXPECT_FALSE(one.register1.has_value());
}

// A read-out's number is the double nearest its text, however it is read.
TEST(ReadOut, TheNumberIsTheNearestDoubleToTheText) {
    const char* texts[] = {"0.00", "-0.00", "25.30", "-12.34", "45.00", "655.35", "-455.35", "0.01", "-0.01",
                           "99999999999999.99", "123456789012345.67", "1e300", "25.3", "25.300", "abc", "-", "12.3x"};
    for (const char* text : texts) {
        double expected = 0;
        const std::string_view view(text);
        const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), expected);
        const bool number = error == std::errc() && end == view.data() + view.size();
        const ReadOut out = ReadOut::Of(text);
        ASSERT_EQ(out.value.has_value(), number) << text;
        if (!number) continue;
        EXPECT_EQ(*out.value, expected) << text;
        EXPECT_EQ(std::signbit(*out.value), std::signbit(expected)) << text;
    }
}

// Sealed by an RTU line, the query is the window's frame byte for byte.
TEST(MeasurementFrame, TheWindowsFrames) {
    const auto onTheWire = [](const Frame& query) { return RtuFrame(RequestOf(query)); };
    EXPECT_EQ(onTheWire(MeasurementFrame(1, {})), (std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xc4, 0x0b}));
    EXPECT_EQ(onTheWire(MeasurementFrame(2, {1, 1, "0", "0"})),
              (std::vector<std::uint8_t>{0x02, 0x03, 0x00, 0x01, 0x00, 0x01, 0xd5, 0xf9}));
}

}  // namespace
}  // namespace qh
