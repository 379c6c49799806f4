// The log read in chunks on worker threads: wherever a chunk ends (inside a
// row, at a line end, between CR and LF, inside an overlong line) and
// however many threads read, the rows, the skipped count and the skipped
// line numbers are those of the log, and the reader reads ahead only a few
// chunks.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "poll/csv_log_pipeline.h"
#include "poll/csv_log_reader.h"

namespace qh {
namespace {

constexpr std::int64_t k20261216 = 1797379200000;  // 2026-12-16T00:00:00Z in ms

struct Outcome {
    std::vector<std::int64_t> times;  // ms after 2026-12-16T00:00:00Z
    long skipped = 0;
    std::vector<long> firstSkipped;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    out << o.times.size() << " rows (";
    for (const auto t : o.times)
        out << t << ' ';
    out << "), " << o.skipped << " skipped (";
    for (const long line : o.firstSkipped)
        out << line << ' ';
    return out << ')';
}

Outcome Read(const std::string& text, CsvReadPlan plan)
{
    std::istringstream in(text);
    CsvLogReader reader(in, plan);
    Outcome outcome;
    LogRow row;
    while (reader.Next(row))
        outcome.times.push_back(row.timeMs - k20261216);
    EXPECT_FALSE(reader.Next(row));  // and it stays at the end
    outcome.skipped = reader.skippedCount();
    outcome.firstSkipped = reader.firstSkippedLines();
    EXPECT_EQ(reader.rowsRead(), long(outcome.times.size()));
    return outcome;
}

std::string Row(int ms, const char* end = "\n")
{
    const std::string fraction = std::string(ms < 10 ? "00" : ms < 100 ? "0" : "") + std::to_string(ms);
    return "2026-12-16T00:00:00." + fraction + "Z,1,2530,4500,25.30,45.00,answered,12" + end;
}

const std::string kHeader = std::string(kCsvLogHeader) + "\n";

TEST(CsvLogChunks, EveryChunkSizeAndThreadCountReadsTheSameLog)
{
    struct Case {
        const char* name;
        std::string text;
        Outcome expected;
    } cases[] = {
        {"rows, garbage, blank lines and a second header",
         kHeader + Row(1) + "xx\n" + Row(2) + "\n" + kHeader + "1,2,3\n" + Row(3),
         {{1, 2, 3}, 2, {3, 7}}},
        {"CRLF throughout, a lost poll last without its line end",
         kHeader + Row(1, "\r\n") + "bad\r\n\r\n" + Row(2, "\r\n") + "2026-12-16T00:00:00.003Z,1,,,,,timeout,",
         {{1, 2, 3}, 1, {3}}},
        {"half a row at the end (killed writer)", kHeader + Row(1) + Row(2) + "2026-12-16T00:00:0",
         {{1, 2}, 1, {4}}},
        {"a bare CR as the last line", Row(1) + "\r", {{1}, 0, {}}},
        {"only line ends", "\n\n\r\n\n", {{}, 0, {}}},
        {"six bad lines: five numbers kept", "a\n" + Row(1) + "b\nc\nd\ne\nf\n" + Row(2), {{1, 2}, 6, {1, 3, 4, 5, 6}}},
    };
    for (const Case& c : cases) {
        for (const unsigned workers : {0u, 1u, 3u}) {
            // Every byte of the text is the end of a chunk for some size.
            for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
                SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk) + " bytes, "
                             + std::to_string(workers) + " workers");
                ASSERT_EQ(Read(c.text, {chunk, workers}), c.expected);
            }
        }
    }
}

TEST(CsvLogChunks, TheLineLengthLimitCountsEveryByteOfALineAcrossChunks)
{
    // A readable row padded with leading zeros in its last field to exactly
    // `length` bytes before its line end (a CR counts as one of them): any
    // first part of it is a readable row too, so one kept in part shows.
    const auto padded = [](std::size_t length, const char* end) {
        std::string row = "2026-12-16T00:00:00.007Z,1,2530,4500,25.30,45.00,answered,";
        const std::size_t cr = std::string_view(end) == "\r\n" ? 1 : 0;
        row += std::string(length - row.size() - 2 - cr, '0') + "12" + end;
        return row;
    };
    const std::size_t limit = CsvLogReader::kMaxLineLength;
    const std::string text = Row(1) + padded(limit, "\n") + padded(limit + 1, "\n") + padded(limit, "\r\n")
                             + padded(limit + 1, "\r\n") + Row(2) + std::string(1 << 16, 'x') + "\n" + Row(3)
                             + std::string(3 * limit, ',');  // overlong and without an end, last
    const Outcome expected{{1, 7, 7, 2, 3}, 4, {3, 5, 7, 9}};
    // Small chunks put a chunk's end right before a line's end too.
    for (const std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1000), limit - 1, limit, limit + 1, limit + 2, 2 * limit,
                                    std::size_t(1) << 16, std::size_t(1) << 19}) {
        for (const unsigned workers : {0u, 2u}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes, " + std::to_string(workers) + " workers");
            EXPECT_EQ(Read(text, {chunk, workers}), expected);
        }
    }
}

TEST(CsvLogChunks, ManyChunksOnManyThreadsComeBackInTheirOrder)
{
    std::string text = kHeader;
    Outcome expected;
    long line = 1;
    for (int i = 0; i < 60000; ++i) {
        text += Row(i % 1000);
        expected.times.push_back(i % 1000);
        ++line;
        if (i % 997 == 5) {
            text += "garbage " + std::to_string(i) + "\n";
            ++line;
            ++expected.skipped;
            if (expected.firstSkipped.size() < CsvLogReader::kSkippedLinesKept)
                expected.firstSkipped.push_back(line);
        }
    }
    for (const std::size_t chunk : {std::size_t(4096), std::size_t(65536)})
        EXPECT_EQ(Read(text, {chunk, 4}), expected) << "chunks of " << chunk;
}

// A long log made up on demand, counting how much of it was read.
class EndlessLog : public std::streambuf {
public:
    explicit EndlessLog(std::size_t rows) : rows_(rows), row_(Row(5)) {}
    std::size_t handedOut() const { return handedOut_; }
    std::size_t rowSize() const { return row_.size(); }

protected:
    int_type underflow() override
    {
        if (rows_ == 0)
            return traits_type::eof();
        --rows_;
        handedOut_ += row_.size();
        setg(row_.data(), row_.data(), row_.data() + row_.size());
        return traits_type::to_int_type(row_.front());
    }

private:
    std::size_t rows_;
    std::string row_;
    std::size_t handedOut_ = 0;
};

TEST(CsvLogChunks, TheReaderReadsOnlyAFewChunksAheadAndStopsWhenLeft)
{
    const std::size_t chunk = 4096;
    const unsigned workers = 3;
    EndlessLog log(20'000'000);  // over 1 GB of rows
    std::istream in(&log);
    {
        CsvLogReader reader(in, {chunk, workers});
        LogRow row;
        for (int i = 0; i < 10000; ++i)
            ASSERT_TRUE(reader.Next(row));
        // The chunks in the ring, the one lent out and the one being cut.
        const std::size_t ahead = (LogChunkPipeline::SlotsFor(workers) + 2) * (chunk + log.rowSize());
        EXPECT_LE(log.handedOut(), 10000 * log.rowSize() + ahead);
    }  // left long before the end: its threads stop, nothing hangs
    const std::size_t whenLeft = log.handedOut();
    EXPECT_LT(whenLeft, std::size_t(1) << 20);
}

}  // namespace
}  // namespace qh
