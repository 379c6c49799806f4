#pragma once
// Chunks of a log read into rows by worker threads, handed out in the
// order of the input. Workers take turns at the stream (one read at a time)
// and read the rows of their chunks side by side; a ring of slots bounds
// how far they run ahead, so memory stays the same whatever the log's size.

#include <condition_variable>
#include <cstddef>
#include <istream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "poll/csv_log_chunk.h"

namespace qh {

class LogChunkPipeline {
public:
    // workers 0: every chunk is read on the caller's thread, in Next.
    LogChunkPipeline(std::istream& in, std::size_t chunkBytes, unsigned workers);
    ~LogChunkPipeline();
    LogChunkPipeline(const LogChunkPipeline&) = delete;
    LogChunkPipeline& operator=(const LogChunkPipeline&) = delete;

    // The next chunk with its rows, valid until the next call; nullptr after
    // the last one.
    const LogChunk* Next();

    // Slots in the ring: at most this many chunks are held at once.
    static std::size_t SlotsFor(unsigned workers) { return workers == 0 ? 1 : 2 * std::size_t(workers); }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    struct Slot {
        LogChunk chunk;
        std::size_t readyAs = kNone;  // the number of the chunk it holds, once read
    };

    void Start();
    void Work();

    LogChunkSplitter splitter_;
    unsigned workers_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;

    std::mutex readMutex_;        // one worker at a time cuts the stream
    std::size_t claimed_ = 0;     // chunks taken from the stream, under readMutex_
    bool inputDone_ = false;      // the last chunk was taken, under readMutex_

    std::mutex mutex_;            // the ring
    std::condition_variable freed_;
    std::condition_variable ready_;
    std::size_t released_ = 0;    // chunks the caller is done with
    bool stop_ = false;

    // The caller's side only.
    bool started_ = false;
    bool holding_ = false;        // slot of chunk released_ is lent out
    bool finished_ = false;       // the last chunk was lent out
};

}  // namespace qh
