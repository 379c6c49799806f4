// The measurement query and the decoding of its reply with the window's options.
#include <gtest/gtest.h>

#include "line/measurement.h"

namespace qh {
namespace {

QByteArray Reply(const char* hex) { return QByteArray::fromHex(hex); }

TEST(DecodeMeasurement, TheWindowsMeaningOfTheOptions) {
    const struct {
        const char* name;
        const char* reply;
        MeasurementOptions options;
        const char* temperature;
        const char* humidity;
        bool humidityInvalid;
    } cases[] = {
        {"plain", "01030409E211945466", {}, "25.30", "45.00", false},
        {"corrections", "01030409E211945466", {0, 2, "-0.5", "2"}, "24.80", "47.00", false},
        {"negative_and_invalid", "010304FF38FFFF4A5A", {0, 2, "1", "0"}, "-2.00", "0", true},
        {"one_register_from_start_1", "0103021194B5BB", {1, 1, "0", "0"}, "45.00", "", false},
    };
    for (const auto& c : cases) {
        const Readings readings = DecodeMeasurement(Reply(c.reply), c.options);
        EXPECT_EQ(readings.temperature, QString::fromLatin1(c.temperature)) << c.name;
        EXPECT_EQ(readings.humidity, QString::fromLatin1(c.humidity)) << c.name;
        EXPECT_EQ(readings.humidityInvalid, c.humidityInvalid) << c.name;
    }
    const Readings one = DecodeMeasurement(Reply("0103021194B5BB"), {1, 1, "0", "0"});
    EXPECT_EQ(one.register0, std::optional<std::uint16_t>(4500));
    EXPECT_FALSE(one.register1.has_value());
}

TEST(BuildMeasurement, TheWindowsFrames) {
    EXPECT_EQ(BuildMeasurement(1, {}).frame.toHex(' '), "01 03 00 00 00 02 c4 0b");
    EXPECT_EQ(BuildMeasurement(2, {1, 1, "0", "0"}).frame.toHex(' '), "02 03 00 01 00 01 d5 f9");
    EXPECT_EQ(BuildMeasurement(1, {0, 1, "0", "0"}).expected.length, 7u);
}

}  // namespace
}  // namespace qh
