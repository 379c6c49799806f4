// What `poll --csv` writes, `plot` reads back: the same header, and each
// kind of row with its time and readings intact.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "poll/csv_log.h"
#include "poll/csv_log_reader.h"

namespace qh {
namespace {

// Sends each record through CsvRow and then ParseLogRow, so a change of column order or number
// format made on one side alone fails here.
TEST(LogRoundTrip, TheReaderTakesEveryRowTheWriterWrites)
{
    // Wrapping one side in a string_view compares the characters; two plain char pointers would
    // compare addresses.
    EXPECT_EQ(std::string_view(kCsvHeader), kCsvLogHeader);

    // UTC keeps the result independent of the machine's time zone, and 50 ms needs a leading zero
    // in its fraction (.050), which would read back as 500 ms if it were lost.
    const QDateTime time(QDate(2026, 12, 16), QTime(8, 30, 0, 50), QTimeZone::utc());
    struct Case {
        const char* name;
        PollRecord record;
        std::optional<double> temperature;
        std::optional<double> humidity;
        bool answered;
    } cases[] = {
        {"answered", {time.toMSecsSinceEpoch(), 1, 2530, 4500, ReadOut::Of("25.30"), ReadOut::Of("45.00"), ReplyOutcome::Answered, 12.4, {}},
         25.30, 45.00, true},
        {"negative", {time.toMSecsSinceEpoch(), 7, 20250, 0, ReadOut::Of("-2.50"), ReadOut::Of("0.00"), ReplyOutcome::Answered, 9.0, {}},
         -2.50, 0.0, true},
        {"invalid temperature", {time.toMSecsSinceEpoch(), 1, 65535, 4500, ReadOut::Of(""), ReadOut::Of("45.00"), ReplyOutcome::Answered, 11.0, {}},
         std::nullopt, 45.00, true},
        {"one register", {time.toMSecsSinceEpoch(), 1, 2530, std::nullopt, ReadOut::Of("25.30"), ReadOut::Of(""), ReplyOutcome::Answered, 8.0, {}},
         25.30, std::nullopt, true},
        {"timeout", {time.toMSecsSinceEpoch(), 1, std::nullopt, std::nullopt, ReadOut::Of(""), ReadOut::Of(""), ReplyOutcome::Timeout, std::nullopt, {}},
         std::nullopt, std::nullopt, false},
        {"exception", {time.toMSecsSinceEpoch(), 249, std::nullopt, std::nullopt, ReadOut::Of(""), ReadOut::Of(""), ReplyOutcome::Exception, 7.5, {}},
         std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray line = CsvRow(c.record);
        ASSERT_TRUE(line.endsWith('\n'));
        // The parser gets the row without its line end. The check above ensures there is a newline
        // to drop, and the view points into line, which must outlive the call.
        const auto row = ParseLogRow(std::string_view(line.constData(), std::size_t(line.size() - 1)));
        ASSERT_TRUE(row) << line.constData();
        EXPECT_EQ(row->timeMs, time.toMSecsSinceEpoch());
        EXPECT_EQ(row->device, c.record.device);
        // An empty reading must come back as nullopt, not 0. Exact comparison works because the
        // parsed text and the literal round to the same double.
        EXPECT_EQ(row->temperature, c.temperature);
        EXPECT_EQ(row->humidity, c.humidity);
        // Answered follows the outcome and not the readings: an invalid temperature still counts
        // as answered.
        EXPECT_EQ(row->answered, c.answered);
    }
}

}  // namespace
}  // namespace qh
