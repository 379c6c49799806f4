// The CSV log reader: times, rows, and a stream with everything a log
// taken by hand, joined or damaged can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "poll/csv_log_reader.h"

namespace qh {
namespace {

// Checks the log reader from the smallest piece up: the text of a time, then one row, then a whole
// stream. Times are milliseconds since 1970, and this midnight is the base from which most
// expected ones are reckoned. For streams, Row writes lines a few milliseconds after it, and
// ReadAll drains a CsvLogReader and takes the base off again, so the tables can say {1, 2} for two
// rows. Unreadable times and rows give an empty optional, while the stream reader passes over such
// lines, counts them and goes on.
constexpr std::int64_t k20261216 = 1797379200000;  // 2026-12-16T00:00:00Z in ms

TEST(Rfc3339, ReadsTimesAsTheLogAndPeopleWriteThem)
{
    struct Case {
        const char* text;
        // Times before 1970 are negative, and -1 is a real one, so a failure could not be marked
        // by a special number. ".5" means 500 ms, and digits after the third are cut off:
        // ".123456789" gives 123. A zone is taken off to reach UTC, so 01:00 at +01:00 is
        // midnight.
        std::int64_t ms;
    } cases[] = {
        {"2026-12-16T08:30:00.050Z", k20261216 + 8 * 3600000 + 30 * 60000 + 50},
        {"2026-12-16T00:00:00Z", k20261216},
        {"2026-12-16 00:00:00.5Z", k20261216 + 500},
        {"2026-12-16T00:00:00.123456789Z", k20261216 + 123},
        {"2026-12-16T01:00:00+01:00", k20261216},
        {"2026-12-15T23:00:00.000-01:00", k20261216},
        {"1970-01-01T00:00:00.000Z", 0},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T12:00:00Z", 1709208000000},
        {"2000-03-01T00:00:00Z", 951868800000},
    };
    for (const Case& c : cases) {
        const auto ms = ParseRfc3339Ms(c.text);
        ASSERT_TRUE(ms.has_value()) << c.text;
        EXPECT_EQ(*ms, c.ms) << c.text;
    }
}

TEST(Rfc3339, RefusesWhatIsNotATime)
{
    // A time needs a zone, digits after a decimal point and a day that exists: 2026 has no
    // February 29. The whole text must be used up, so a second Z or a trailing space is refused.
    // The row with full-width digits guards against accepting digits that are not ASCII.
    for (const char* text : {"", "2026-12-16", "2026-12-16T08:30:00", "2026-12-16T08:30:00.Z",
                             "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-04-31T00:00:00Z",
                             "2026-12-16T24:00:00Z", "2026-12-16T08:60:00Z", "2026-12-16T08:30:00ZZ",
                             "2026-12-16T08:30:00+0100", "2026-12-16T08:30:00+24:00", "+026-12-16T08:30:00Z",
                             "2026-12-16X08:30:00Z", "２０２６-12-16T08:30:00Z", "2026-12-16T08:30:00.050Z "})
        EXPECT_FALSE(ParseRfc3339Ms(text).has_value()) << text;
}

TEST(Rfc3339, TheLogsOwnFormReadAtFixedPlacesAgreesWithTheGeneralReading)
{
    // Of the log's length, 24 bytes: the ones read at fixed places, and the
    // near misses that must go the general way or be refused.
    for (const char* text : {"2026-12-16T08:30:00.050Z", "2024-02-29T23:59:60.999Z", "0000-03-01T00:00:00.000Z",
                             "9999-12-31T23:59:59.999Z", "2026-12-16t08:30:00.050Z", "2026-12-16 08:30:00.050Z",
                             "2026-12-16T08:30:00.050z", "2026-02-29T08:30:00.050Z", "2026-12-32T08:30:00.050Z",
                             "2026-00-16T08:30:00.050Z", "2026-12-16T24:30:00.050Z", "2026-12-16T08:60:00.050Z",
                             "2026-12-16T08:30:61.050Z", "2026-12-16T08:30:00.05xZ", "2026-12-16T08:30:00,050Z",
                             "2026-12-16T08:30:00+01:00", "2026-12-16T08:30:0.0500Z", "2026/12/16T08:30:00.050Z"}) {
        // Two empty results also count as agreement, so this loop would pass if both readers
        // refused everything. The lines after it pin down actual values.
        EXPECT_EQ(ParseLogTimeMs(text), ParseRfc3339Ms(text)) << text;
    }
    EXPECT_EQ(ParseLogTimeMs("2026-12-16T08:30:00.050Z"), k20261216 + 8 * 3600000 + 30 * 60000 + 50);
    // Second 60 is counted on from 23:59:00, which reaches 1709251200000, the start of March 1;
    // the fraction then adds its 999 ms.
    EXPECT_EQ(ParseLogTimeMs("2024-02-29T23:59:60.999Z"), 1709251200000 + 999);  // the leap second: the next day
    EXPECT_FALSE(ParseLogTimeMs("2026-02-29T08:30:00.050Z"));
    EXPECT_EQ(ParseLogTimeMs("2026-12-16 08:30:00.050Z"), ParseLogTimeMs("2026-12-16T08:30:00.050Z"));
}

TEST(Rfc3339, TimesReadOneAfterAnotherAgreeWithEachReadAlone)
{
    // One reader keeps the day of the time before: each time after it, of
    // that day, another day or no day at all, reads as it does alone.
    LogTimeReader times;
    // The order matters. Bad hours, minutes and seconds follow a good time of the same day, and a
    // good time comes after them to show that they left nothing behind. February 28 stands on both
    // sides of the missing February 29, so a refused day must not be kept as the current one. The
    // leap second belongs to the 17th although its text says the 16th, and the next row is on the
    // 16th again.
    for (const char* text : {"2026-12-16T08:30:00.050Z", "2026-12-16T08:30:00.100Z", "2026-12-16T24:30:00.050Z",
                             "2026-12-16T08:60:00.050Z", "2026-12-16T08:30:61.050Z", "2026-12-16T23:59:60.999Z",
                             "2026-12-16 23:59:59.999Z", "2026-12-17T00:00:00.000Z", "2026-12-16T00:00:00.000Z",
                             "2026-02-28T08:30:00.050Z", "2026-02-29T08:30:00.050Z", "2026-02-28T08:30:00.050Z",
                             "2026-02-28T08:30:00+01:00", "2026-02-28T08:30:00.05xZ", "2024-02-29T00:00:00.000Z",
                             "1969-12-31T23:59:59.999Z", "1970-01-01T00:00:00.000Z", "2026-12-16T08:30:00.050Z"})
        EXPECT_EQ(times.Read(text), ParseRfc3339Ms(text)) << text;
}

TEST(LogRow, ReadingsAreTheDoubleNearestTheirText)
{
    // As the compiler rounds a literal: the nearest double, whichever way
    // the reader takes to it (the common "12.34" or any other form).
    struct Case {
        const char* text;
        // Written as the same digits in most rows, so the compiler does the reference rounding.
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; the literal becomes
        // 9007199254740992, and the reader must land there too.
        double value;
    } cases[] = {
        {"25.30", 25.30}, {"-2.50", -2.50}, {"0.1", 0.1}, {"0.3", 0.3}, {"99.99", 99.99},
        {"-40.00", -40.00}, {"007.50", 7.5}, {"123456789012345", 123456789012345.0},
        {"0.000000000000001", 0.000000000000001}, {"1234567890123456", 1234567890123456.0},
        {"9007199254740993", 9007199254740993.0}, {"1e2", 100.0}, {"2.5E-1", 0.25}, {".5", 0.5},
        {"5.", 5.0}, {"0.12345678901234567", 0.12345678901234567},
        // More digits than a 64-bit whole number holds (a fuzzer's find).
        {"-2.888888888888888888888888888888888850", -2.888888888888888888888888888888888850},
        {"12345678901234567890123", 12345678901234567890123.0},
    };
    for (const Case& c : cases) {
        // The text under test goes in the temperature field, with good fields around it, so a
        // refusal can come only from that text.
        const std::string line = std::string("2026-12-16T00:00:00.000Z,1,2530,4500,") + c.text + ",45.00,answered,12";
        const auto row = ParseLogRow(line);
        ASSERT_TRUE(row && row->temperature) << c.text;
        // An exact comparison with no tolerance: being one step away from the nearest double is a
        // failure.
        EXPECT_EQ(*row->temperature, c.value) << c.text;
    }
    const auto negativeZero = ParseLogRow("2026-12-16T00:00:00.000Z,1,2530,4500,-0.00,45.00,answered,12");
    ASSERT_TRUE(negativeZero && negativeZero->temperature);
    // -0.0 compares equal to 0.0, so the sign has to be looked at directly.
    EXPECT_TRUE(std::signbit(*negativeZero->temperature));
    // A leading plus is refused here, unlike in the whole-number options. "1,5" fails in another
    // way: its comma splits the field and makes nine instead of eight.
    for (const char* text : {"-", "--1", "1.2.3", "+1", "1,5", "1 ", "0x10", "-.", "1-"}) {
        const std::string line = std::string("2026-12-16T00:00:00.000Z,1,2530,4500,") + text + ",45.00,answered,12";
        EXPECT_FALSE(ParseLogRow(line)) << text;
    }
}

TEST(LogRow, ReadsEachKindOfRow)
{
    const auto answered = ParseLogRow("2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,answered,12.4");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->timeMs, k20261216);
    EXPECT_EQ(answered->device, 1);
    // An optional compared with a number is equal only if it holds one, so this also checks that
    // the reading is there.
    EXPECT_EQ(answered->temperature, 25.30);
    EXPECT_EQ(answered->humidity, 45.00);
    EXPECT_TRUE(answered->answered);

    // The row ends in a carriage return, as in a file with Windows line ends; it must not spoil
    // the last number.
    const auto negative = ParseLogRow("2026-12-16T00:00:00.000Z,7,20250,4500,-2.50,45.00,answered,9\r");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->temperature, -2.50);
    EXPECT_EQ(negative->device, 7);

    // An empty reading in an answered row leaves just that reading out; the row and its humidity
    // stay usable.
    const auto invalid = ParseLogRow("2026-12-16T00:00:00.000Z,1,65535,4500,,45.00,answered,12");
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(invalid->temperature);
    EXPECT_EQ(invalid->humidity, 45.00);

    // As poll writes an invalid register: the read-out's bare "0", while a
    // real zero reading has its two decimals.
    const auto invalidAsShown = ParseLogRow("2026-12-16T00:00:00.000Z,1,2530,65535,25.30,0,answered,12");
    ASSERT_TRUE(invalidAsShown);
    EXPECT_EQ(invalidAsShown->temperature, 25.30);
    EXPECT_FALSE(invalidAsShown->humidity);
    const auto zero = ParseLogRow("2026-12-16T00:00:00.000Z,1,0,4500,0.00,45.00,answered,12");
    ASSERT_TRUE(zero);
    // Here the optional must hold 0.0; an empty one would not compare equal.
    EXPECT_EQ(zero->temperature, 0.0);

    // A lost poll is a readable row, not a damaged one: it parses, with answered false and no
    // readings.
    const auto lost = ParseLogRow("2026-12-16T00:00:00.000Z,1,,,,,timeout,");
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->answered);
    EXPECT_FALSE(lost->temperature || lost->humidity);

    // A row with readings but another outcome draws no reading.
    const auto badCrc = ParseLogRow("2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,bad_crc,10");
    ASSERT_TRUE(badCrc);
    EXPECT_FALSE(badCrc->temperature || badCrc->humidity);

    // What a spreadsheet writes back: quoted fields.
    const auto quoted = ParseLogRow("\"2026-12-16T00:00:00.000Z\",\"1\",2530,4500,\"25.30\",45.00,answered,");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->temperature, 25.30);
}

TEST(LogRow, RefusesUnreadableRows)
{
    // The header is refused here too, so passing over it is the stream reader's task. In the row
    // with "25,30" the decimal comma shifts the fields but leaves eight of them, so the count does
    // not give it away; the last field, now "answered", is no number. 1e999 is too large for a
    // double, and like nan and inf it must not get through as a reading.
    for (const char* line : {
             "",
             "garbage",
             "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms",
             "2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,answered",            // 7 fields
             "2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,answered,12,extra",  // 9 fields
             "2026-12-16T00:00:00.000Z,x,2530,4500,25.30,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,256,2530,4500,25.30,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,-1,2530,4500,25.30,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,25,30,45.00,answered",
             "2026-12-16T00:00:00.000Z,1,2530,4500,abc,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,nan,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,inf,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,25.30,1e999,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,,12",
             "2026-12-16T00:00:00.000Z,1,-5,4500,25.30,45.00,answered,12",
             "not a time,1,2530,4500,25.30,45.00,answered,12",
             "2026-12-16T00:00:00.000Z,1,2530,4500,25.30,45.00,answered,fast",
         })
        EXPECT_FALSE(ParseLogRow(line).has_value()) << line;
}

// What one pass over a stream gave. The times are offsets from k20261216, and firstSkipped holds
// line numbers counted from 1 with the header included.
struct ReadResult {
    std::vector<std::int64_t> times;
    long skipped = 0;
    std::vector<long> firstSkipped;
};

ReadResult ReadAll(const std::string& text)
{
    std::istringstream in(text);
    CsvLogReader reader(in);
    ReadResult result;
    LogRow row;
    // One LogRow is reused for each call, so what is needed from it is copied out before the next.
    while (reader.Next(row))
        result.times.push_back(row.timeMs - k20261216);
    // Asked for after the loop, because a bad line at the end of the stream is met only while Next
    // looks for another row.
    result.skipped = reader.skippedCount();
    result.firstSkipped = reader.firstSkippedLines();
    // Rows handed out and rows counted must agree; being in the helper, this is checked for each
    // stream the tests read.
    EXPECT_EQ(reader.rowsRead(), long(result.times.size()));
    return result;
}

// Pads to three digits, so 1 becomes ".001" and not ".1", which would read as 100 ms. Works for 0
// to 999: 1000 would be written ".1000" and read as 100 ms.
std::string Row(int ms) { return "2026-12-16T00:00:00." + std::string(ms < 10 ? "00" : ms < 100 ? "0" : "") + std::to_string(ms) + "Z,1,2530,4500,25.30,45.00,answered,12\n"; }

TEST(CsvLogReader, SkipsAndCountsUnreadableLinesAndKeepsTheGoodOnes)
{
    const std::string header = std::string(kCsvLogHeader) + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int64_t> times;
        // Blank lines and repeated headers are passed over without being counted; only lines that
        // should have been rows are.
        long skipped;
        // Traced for "garbage between rows": header 1, row 2, "xx" 3, row 4, "1,2,3" 5, control
        // bytes 6, row 7, which gives {3, 5, 6}. The list stops at five entries while the count
        // goes on: eight bad lines keep 2 to 6. The NUL row passes its length of 4 explicitly,
        // because a string built from the bare literal would end at the first NUL.
        std::vector<long> firstSkipped;
    } cases[] = {
        {"empty", "", {}, 0, {}},
        {"header only", header, {}, 0, {}},
        {"rows", header + Row(1) + Row(2), {1, 2}, 0, {}},
        {"no header", Row(1), {1}, 0, {}},
        {"no final newline", header + Row(1) + Row(2).substr(0, Row(2).size() - 1), {1, 2}, 0, {}},
        {"CRLF", header + "2026-12-16T00:00:00.003Z,1,,,,,timeout,\r\n", {3}, 0, {}},
        {"blank lines", header + "\n\r\n" + Row(1), {1}, 0, {}},
        {"joined logs repeat the header", header + Row(1) + header + Row(2), {1, 2}, 0, {}},
        {"garbage between rows", header + Row(1) + "xx\n" + Row(2) + "1,2,3\n\x01\x02\n" + Row(3), {1, 2, 3}, 3, {3, 5, 6}},
        {"half a row at the end (killed writer)", header + Row(1) + "2026-12-16T00:00:0", {1}, 1, {3}},
        {"NUL bytes", header + std::string("\0\0\0\n", 4) + Row(4), {4}, 1, {2}},
        {"many bad lines: first five kept", header + "a\nb\nc\nd\ne\nf\ng\nh\n" + Row(9), {9}, 8, {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = ReadAll(c.text);
        EXPECT_EQ(result.times, c.times);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_EQ(result.firstSkipped, c.firstSkipped);
    }
}

TEST(CsvLogReader, OverlongLinesAreSkippedWithoutBeingKept)
{
    // One line of 1 MB between good rows, and a last line of 200 kB with no end.
    const std::string text = std::string(kCsvLogHeader) + "\n" + Row(1) + std::string(1 << 20, 'x') + "\n" + Row(2)
                             + std::string(200000, ',');
    const ReadResult result = ReadAll(text);
    EXPECT_EQ(result.times, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.firstSkipped, (std::vector<long>{3, 5}));
}

TEST(CsvLogReader, LinesAcrossBufferBoundariesAreReadWhole)
{
    // Rows of every length around the reader's buffer size: the line count
    // and the times must come out exactly.
    std::string text = std::string(kCsvLogHeader) + "\n";
    std::vector<std::int64_t> expected;
    long unreadable = 0;
    for (int i = 0; i < 5000; ++i) {
        text += Row(i % 1000);
        expected.push_back(i % 1000);
        // Multiples of 300 are left out because they would add an empty line, which is not counted
        // as skipped and would put the expected number off.
        if (i % 7 == 0 && i % 300 != 0) {
            text += std::string(std::size_t(i % 300), ' ') + "\n";  // unreadable, varying length
            ++unreadable;
        }
    }
    // Makes sure the text is long enough to cross many buffer ends: more than 262144 bytes are
    // asked for, and 5000 rows of 61 bytes already come to 305000.
    ASSERT_GT(text.size(), 4u << 16);
    const ReadResult result = ReadAll(text);
    // A row cut in two or read twice at a buffer end would change this list, in which the offsets
    // run from 0 to 999 five times over.
    EXPECT_EQ(result.times, expected);
    EXPECT_EQ(result.skipped, unreadable);
}

}  // namespace
}  // namespace qh
