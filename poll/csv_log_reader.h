#pragma once
// Reading the CSV log of `poll --csv`, one row at a time. Pure C++ (no Qt,
// no file system) so it can be fuzzed. The log is read in chunks, the rows
// of several chunks side by side on worker threads; memory stays bounded
// whatever the input: a line longer than kMaxLineLength is skipped as
// unreadable, and only a few chunks are held at once.

#include <cstddef>
#include <istream>
#include <memory>
#include <vector>

#include "poll/csv_log_row.h"

namespace qh {

class LogChunkPipeline;
struct LogChunk;

// How a log is read. The rows, counts and line numbers come out the same
// whatever it says; it changes only the speed and the memory held.
struct CsvReadPlan {
    std::size_t chunkBytes = std::size_t(1) << 19;
    unsigned workers = DefaultWorkers();  // 0: all on the caller's thread

    // One per core, up to a few: past that the stream is the limit.
    static unsigned DefaultWorkers();
};

// Splits a stream into lines and hands out the readable rows. Header lines
// (a log may be several logs joined) and blank lines are passed over
// silently; every other line that is not a row is counted as skipped.
class CsvLogReader {
public:
    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr std::size_t kSkippedLinesKept = 5;

    explicit CsvLogReader(std::istream& in, CsvReadPlan plan = {});
    ~CsvLogReader();

    // The next readable row; false at the end of the input. The stream is
    // read by other threads only until this has returned false or the
    // reader is gone.
    bool Next(LogRow& row);

    long rowsRead() const { return rows_; }
    // The skipped lines are counted a chunk at a time: the count and the
    // line numbers are complete once Next has returned false.
    long skippedCount() const { return skipped_; }
    // Line numbers (from 1) of the first few skipped lines.
    const std::vector<long>& firstSkippedLines() const { return firstSkipped_; }

private:
    std::unique_ptr<LogChunkPipeline> pipeline_;
    const LogChunk* chunk_ = nullptr;
    std::size_t nextInChunk_ = 0;
    long linesBefore_ = 0;  // lines of the chunks before chunk_
    long rows_ = 0;
    long skipped_ = 0;
    std::vector<long> firstSkipped_;
};

}  // namespace qh
