#pragma once
// Reading the CSV log of `poll --csv`, one row at a time. Pure C++ (no Qt,
// no file system) so it can be fuzzed; memory stays bounded whatever the
// input: a line longer than kMaxLineLength is skipped as unreadable.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

inline constexpr std::string_view kCsvLogHeader =
    "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms";

// One poll as the log holds it.
struct LogRow {
    std::int64_t timeMs = 0;               // milliseconds since 1970-01-01 UTC
    int device = 0;
    std::optional<double> temperature;     // none: empty in the log
    std::optional<double> humidity;
    bool answered = false;                 // outcome "answered"
};

// "2026-12-16T08:30:00.050Z" (also a space for T, any number of fraction
// digits, or an offset such as +01:00) as ms since the epoch, UTC.
std::optional<std::int64_t> ParseRfc3339Ms(std::string_view text);

// A data row of the log; nothing for a header, a blank or an unreadable line.
std::optional<LogRow> ParseLogRow(std::string_view line);

bool IsLogHeader(std::string_view line);

// Splits a stream into lines and hands out the readable rows. Header lines
// (a log may be several logs joined) and blank lines are passed over
// silently; every other line that is not a row is counted as skipped.
class CsvLogReader {
public:
    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr std::size_t kSkippedLinesKept = 5;

    explicit CsvLogReader(std::istream& in);

    // The next readable row; false at the end of the input.
    bool Next(LogRow& row);

    long rowsRead() const { return rows_; }
    long skippedCount() const { return skipped_; }
    // Line numbers (from 1) of the first few skipped lines.
    const std::vector<long>& firstSkippedLines() const { return firstSkipped_; }

private:
    // The next line without its end; false at the end of the input.
    bool NextLine(std::string_view& line, bool& tooLong);
    bool Fill();
    void Skip();

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    long lineNumber_ = 0;
    long rows_ = 0;
    long skipped_ = 0;
    std::vector<long> firstSkipped_;
};

}  // namespace qh
