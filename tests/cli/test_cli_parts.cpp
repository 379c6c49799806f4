// The pure parts of qh7421d-cli: option values, the CSV row, the tally and
// the decoding of a measurement with the window's options.
#include <gtest/gtest.h>

#include <QDateTime>
#include <optional>

#include "cli/csv_log.h"
#include "cli/measurement.h"
#include "cli/option_values.h"
#include "cli/poll_tally.h"

namespace qh::cli {
namespace {

TEST(ParseDuration, UnitsAndLimits) {
    const struct {
        const char* text;
        std::optional<qint64> ms;
    } cases[] = {
        {"90s", 90'000}, {"10m", 600'000}, {"2h", 7'200'000}, {"500ms", 500}, {"90", 90'000}, {"0s", 0},
        {"8784h", 8784LL * 3'600'000},  // a leap year
        {"8785h", std::nullopt}, {"999999999999h", std::nullopt}, {"", std::nullopt}, {"1.5h", std::nullopt},
        {"-5s", std::nullopt}, {"5x", std::nullopt}, {"5 s", std::nullopt}, {"s", std::nullopt}, {"5S", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDuration(QString::fromLatin1(c.text)), c.ms) << c.text;
}

TEST(ParseWholeNumber, DecimalOnly) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"12", 12}, {"+3", 3}, {"-4", -4}, {"007", 7}, {"999999999999999999", 999999999999999999LL},
        {"9999999999999999999", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1e3", std::nullopt},
        {"0x10", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

PollRecord Record(const char* time, const char* outcome, std::optional<std::uint16_t> r0 = {}, std::optional<std::uint16_t> r1 = {},
                  const char* t = "", const char* h = "", std::optional<double> rtt = {}) {
    PollRecord record;
    record.time = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
    record.outcome = QString::fromLatin1(outcome);
    record.register0 = r0;
    record.register1 = r1;
    record.temperature = QString::fromLatin1(t);
    record.humidity = QString::fromLatin1(h);
    record.roundTripMs = rtt;
    record.temperatureInvalid = r0 == 65535;  // as decoded from register 0 on
    record.humidityInvalid = r1 == 65535;
    return record;
}

TEST(CsvRow, OneLinePerPoll) {
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.050Z", "answered", 2530, 4500, "25.30", "45.00", 9.64)),
              "2026-12-16T08:30:00.050Z,1,2530,4500,25.30,45.00,answered,9.6\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.100Z", "timeout")), "2026-12-16T08:30:00.100Z,1,,,,,timeout,\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T23:59:59.999Z", "answered", 65336, 65535, "-2.00", "0", 12.0)),
              "2026-12-16T23:59:59.999Z,1,65336,65535,-2.00,0,answered,12.0\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.000Z", "bad_crc", {}, {}, "", "", 3.24)),
              "2026-12-16T08:30:00.000Z,1,,,,,bad_crc,3.2\n");
}

TEST(PollTally, CountsRangesAndRate) {
    PollTally tally;
    EXPECT_FALSE(tally.Rate());
    tally.Add(Record("2026-12-16T08:30:00.000Z", "answered", 2530, 4500, "25.30", "45.00", 9));
    tally.Add(Record("2026-12-16T08:30:00.050Z", "timeout"));
    tally.Add(Record("2026-12-16T08:30:00.100Z", "answered", 2000, 65535, "20.00", "0", 9));  // humidity invalid
    tally.Add(Record("2026-12-16T08:30:00.150Z", "bad_crc", {}, {}, "", "", 4));
    tally.Add(Record("2026-12-16T08:30:00.200Z", "answered", 65336, 4700, "-2.00", "47.00", 9));
    EXPECT_EQ(tally.Polls(), 5);
    EXPECT_EQ(tally.Answered(), 3);
    EXPECT_EQ(tally.Lost(), 2);
    ASSERT_TRUE(tally.Rate());
    EXPECT_DOUBLE_EQ(*tally.Rate(), 20.0);
    EXPECT_EQ(tally.Summary(),
              "polls 5, answered 3, lost 2 (bad_crc 1, timeout 1)\n"
              "temperature: min -2.00, mean 14.43, max 25.30 °C\n"
              "humidity: min 45.00, mean 46.00, max 47.00 %\n"
              "rate: 20.00 polls/s\n");
}

TEST(PollTally, NothingAnswered) {
    PollTally tally;
    tally.Add(Record("2026-12-16T08:30:00.000Z", "timeout"));
    EXPECT_EQ(tally.Summary(),
              "polls 1, answered 0, lost 1 (timeout 1)\n"
              "temperature: no readings\n"
              "humidity: no readings\n"
              "rate: -\n");
}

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
}  // namespace qh::cli
