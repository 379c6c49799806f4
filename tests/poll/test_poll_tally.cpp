// The CSV row of one poll and the tally of a run.
#include <gtest/gtest.h>

#include <QDateTime>
#include <optional>

#include "poll/csv_log.h"
#include "engine/poll_counts.h"

namespace qh {
namespace {

// The defaults describe a poll that brought nothing back, so a timeout needs only a time and an
// outcome. The device is left at PollRecord's own default, which the expected rows show as 1.
PollRecord Record(const char* time, ReplyOutcome outcome, std::optional<std::uint16_t> r0 = {}, std::optional<std::uint16_t> r1 = {},
                  const char* t = "", const char* h = "", std::optional<double> rtt = {}) {
    PollRecord record;
    record.timeMs = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs).toMSecsSinceEpoch();
    record.outcome = outcome;
    record.register0 = r0;
    record.register1 = r1;
    // An empty optional never equals 65535, so a poll without registers is not marked here.
    record.temperature = ReadOut::Of(t, r0 == 65535);  // as decoded from register 0 on
    record.humidity = ReadOut::Of(h, r1 == 65535);
    record.roundTripMs = rtt;
    return record;
}

// Round trips are written with one decimal: 9.64 gives 9.6 and 3.24 gives 3.2. A bad CRC keeps its
// round trip though it has no readings, while a timeout leaves that column empty.
TEST(CsvRow, OneLinePerPoll) {
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.050Z", ReplyOutcome::Answered, 2530, 4500, "25.30", "45.00", 9.64)),
              "2026-12-16T08:30:00.050Z,1,2530,4500,25.30,45.00,answered,9.6\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.100Z", ReplyOutcome::Timeout)), "2026-12-16T08:30:00.100Z,1,,,,,timeout,\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T23:59:59.999Z", ReplyOutcome::Answered, 65336, 65535, "-2.00", "0", 12.0)),
              "2026-12-16T23:59:59.999Z,1,65336,65535,-2.00,0,answered,12.0\n");
    EXPECT_EQ(CsvRow(Record("2026-12-16T08:30:00.000Z", ReplyOutcome::BadCrc, {}, {}, "", "", 3.24)),
              "2026-12-16T08:30:00.000Z,1,,,,,bad_crc,3.2\n");
}

TEST(PollCounts, CountsRangesAndRate) {
    PollCounts tally;
    // No polls means no rate, rather than zero.
    EXPECT_FALSE(tally.Rate());
    tally.Add(Record("2026-12-16T08:30:00.000Z", ReplyOutcome::Answered, 2530, 4500, "25.30", "45.00", 9));
    tally.Add(Record("2026-12-16T08:30:00.050Z", ReplyOutcome::Timeout));
    tally.Add(Record("2026-12-16T08:30:00.100Z", ReplyOutcome::Answered, 2000, 65535, "20.00", "0", 9));  // humidity invalid
    tally.Add(Record("2026-12-16T08:30:00.150Z", ReplyOutcome::BadCrc, {}, {}, "", "", 4));
    tally.Add(Record("2026-12-16T08:30:00.200Z", ReplyOutcome::Answered, 65336, 4700, "-2.00", "47.00", 9));
    EXPECT_EQ(tally.Polls(), 5);
    EXPECT_EQ(tally.Answered(), 3);
    EXPECT_EQ(tally.Lost(), 2);
    ASSERT_TRUE(tally.Rate());
    // Five polls span 200 ms, which is four intervals: 4 / 0.2 s = 20. Lost polls count too.
    EXPECT_DOUBLE_EQ(*tally.Rate(), 20.0);
    // The temperature mean is (25.30 + 20.00 - 2.00) / 3 = 14.43. The humidity from register 65535
    // is left out, or its minimum would be 0.00; the mean is (45 + 47) / 2. The bad CRC is listed
    // first although the timeout came earlier.
    EXPECT_EQ(tally.Summary(),
              "polls 5, answered 3, lost 2 (bad_crc 1, timeout 1)\n"
              "temperature: min -2.00, mean 14.43, max 25.30 °C\n"
              "humidity: min 45.00, mean 46.00, max 47.00 %\n"
              "rate: 20.00 polls/s\n");
}

TEST(PollCounts, NothingAnswered) {
    PollCounts tally;
    tally.Add(Record("2026-12-16T08:30:00.000Z", ReplyOutcome::Timeout));
    // A single poll spans no time, so the rate is a dash, and outcomes that did not occur are not
    // listed.
    EXPECT_EQ(tally.Summary(),
              "polls 1, answered 0, lost 1 (timeout 1)\n"
              "temperature: no readings\n"
              "humidity: no readings\n"
              "rate: -\n");
}

}  // namespace
}  // namespace qh
