#include "poll/csv_log_chunk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qh {

namespace {

constexpr std::size_t kLineKept = kMaxLogLineLength + 1;

// The shortest line that can be a row ("2026-12-16T08:30:00Z,1,,,,,x,"):
// room for this many rows is taken once, not grown row by row.
constexpr std::size_t kShortestRow = 30;

}  // namespace

LogChunkSplitter::LogChunkSplitter(std::istream& in, std::size_t chunkBytes)
    : in_(in), chunkBytes_(std::max<std::size_t>(chunkBytes, 1))
{
    carry_.reserve(kLineKept);
}

void LogChunkSplitter::Next(LogChunk& chunk)
{
    if (chunk.capacity < kLineKept + chunkBytes_) {
        chunk.capacity = kLineKept + chunkBytes_;
        chunk.text = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    }
    char* text = chunk.text.get();
    std::copy(carry_.begin(), carry_.end(), text);
    chunk.size = carry_.size();
    chunk.last = false;
    carry_.clear();
    for (;;) {
        const std::size_t before = chunk.size;
        in_.read(text + before, std::streamsize(chunkBytes_));
        const auto got = std::size_t(in_.gcount());
        chunk.size += got;
        if (got < chunkBytes_) {  // the end of the input (or a read error, which the caller sees)
            chunk.last = true;
            return;
        }
        // The line begun before `before` has no end yet, so look only after it.
        const std::string_view read(text + before, got);
        const std::size_t newline = read.rfind('\n');
        if (newline != std::string_view::npos) {
            const char* rest = read.data() + newline + 1;
            const std::size_t restSize = std::min(chunk.size - std::size_t(rest - text), kLineKept);
            carry_.assign(rest, rest + restSize);
            chunk.size = std::size_t(rest - text);
            return;
        }
        // No line ends here: all of it is one line, too long once past kLineKept.
        chunk.size = std::min(chunk.size, kLineKept);
    }
}

void ReadChunkRows(LogChunk& chunk)
{
    chunk.rows.clear();
    chunk.lines = 0;
    chunk.skipped = 0;
    chunk.firstSkipped.clear();
    chunk.rows.reserve(chunk.size / kShortestRow + 1);
    LogTimeReader times;
    const char* at = chunk.text.get();
    const char* const end = at + chunk.size;
    while (at < end) {
        const auto* newline = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        const char* lineEnd = newline ? newline : end;
        const std::string_view line(at, std::size_t(lineEnd - at));
        at = newline ? newline + 1 : end;
        ++chunk.lines;
        if (line.size() <= kMaxLogLineLength) {
            if (ReadLogRow(line, chunk.rows.emplace_back(), times))
                continue;
            chunk.rows.pop_back();
            if (IsBlankLine(line) || IsLogHeader(line))
                continue;
        }
        ++chunk.skipped;
        if (chunk.firstSkipped.size() < kSkippedLinesKept)
            chunk.firstSkipped.push_back(chunk.lines);
    }
}

}  // namespace qh
