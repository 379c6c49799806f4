#pragma once
// One line of the CSV log of `poll --csv` read as a row, and the times it
// holds. Pure C++ (no Qt, no file system) so it can be fuzzed.

#include <cstdint>
#include <optional>
#include <string_view>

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

// The same, with the form the log writes ("2026-12-16T08:30:00.050Z") read
// at its fixed places first: the reader's hot path. Same results.
std::optional<std::int64_t> ParseLogTimeMs(std::string_view text);

// The times of a log's rows one after the other, as ParseRfc3339Ms reads
// them: the rows of a day share its date, so the date is read once a day.
class LogTimeReader {
public:
    std::optional<std::int64_t> Read(std::string_view text);

private:
    char date_[10] = {};     // "YYYY-MM-DD" of dayStartMs_
    std::int64_t dayStartMs_ = 0;
    bool known_ = false;
};

// A data row of the log; nothing for a header, a blank or an unreadable line.
std::optional<LogRow> ParseLogRow(std::string_view line);

// The same into `row`, which holds a part of the line's values when false;
// `times` reads its time.
bool ReadLogRow(std::string_view line, LogRow& row, LogTimeReader& times);

bool IsLogHeader(std::string_view line);

// An empty line, or one holding only its CR.
bool IsBlankLine(std::string_view line);

}  // namespace qh
