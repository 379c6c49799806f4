#pragma once
// A log read in pieces that end at line ends, so that each piece can be
// read into rows on its own (on any thread) and the pieces joined in order.
// Pure C++.

#include <cstddef>
#include <istream>
#include <memory>
#include <vector>

#include "poll/csv_log_row.h"

namespace qh {

// A line longer than this is unreadable whatever it holds, so no more of it
// than this (and one byte) is ever kept.
inline constexpr std::size_t kMaxLogLineLength = 4096;
inline constexpr std::size_t kSkippedLinesKept = 5;

struct LogChunk {
    // Whole lines, each with its end; only the last chunk of the input may
    // end in a line without one.
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool last = false;  // nothing follows it

    // What ReadChunkRows found in it.
    std::vector<LogRow> rows;
    long lines = 0;
    long skipped = 0;
    std::vector<long> firstSkipped;  // line numbers within the chunk, from 1
};

// Cuts a stream into chunks of about `chunkBytes` each. The start of a line
// a read cuts off goes into the next chunk.
class LogChunkSplitter {
public:
    LogChunkSplitter(std::istream& in, std::size_t chunkBytes);

    // Fills chunk.text with the next lines; chunk.last at the end of the input.
    void Next(LogChunk& chunk);

private:
    std::istream& in_;
    std::size_t chunkBytes_;
    std::vector<char> carry_;  // a line begun, at most kMaxLogLineLength + 1 bytes of it
};

// The rows of chunk.text, and its lines that are neither a row, a header
// nor blank (counted as skipped).
void ReadChunkRows(LogChunk& chunk);

}  // namespace qh
