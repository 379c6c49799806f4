/*
 * Hands out parsed chunks in input order while workers parse them in parallel. Chunk n lives in
 * slot n modulo the ring size; workers claim numbers under readMutex_, and mutex_ guards release
 * and readiness. With no workers, Next does both steps itself in the first slot.
 */
#include "poll/csv_log_pipeline.h"

#include <system_error>

namespace qh {

LogChunkPipeline::LogChunkPipeline(std::istream& in, std::size_t chunkBytes, unsigned workers)
    : splitter_(in, chunkBytes), workers_(workers), slots_(SlotsFor(workers))
{
}

LogChunkPipeline::~LogChunkPipeline()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker about to wait cannot miss it. A read or parse under
        // way is completed before its thread joins.
        stop_ = true;
    }
    freed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

// Threads start with the first read, not with the reader.
void LogChunkPipeline::Start()
{
    started_ = true;
    for (unsigned i = 0; i < workers_; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones started do it all
        }
    }
    if (threads_.empty())
        workers_ = 0;
}

const LogChunk* LogChunkPipeline::Next()
{
    if (!started_)
        Start();
    if (workers_ == 0) {
        if (finished_)
            return nullptr;
        LogChunk& chunk = slots_.front().chunk;
        splitter_.Next(chunk);
        ReadChunkRows(chunk);
        finished_ = chunk.last;
        return &chunk;
    }

    std::unique_lock lock(mutex_);
    if (holding_) {
        // The previous chunk is given back only now, which is why its pointer held until this
        // call.
        holding_ = false;
        ++released_;
        freed_.notify_all();
    }
    if (finished_)
        return nullptr;
    Slot& slot = slots_[released_ % slots_.size()];
    const std::size_t wanted = released_;
    // In a ring of 4, chunk 5 uses slot 1, which may still say 1; only readyAs 5 means the new
    // rows are there.
    ready_.wait(lock, [&] { return slot.readyAs == wanted; });
    holding_ = true;
    finished_ = slot.chunk.last;
    return &slot.chunk;
}

void LogChunkPipeline::Work()
{
    for (;;) {
        std::unique_lock read(readMutex_);
        if (inputDone_)
            return;
        {
            // The slot of chunk claimed_ is free once the caller is done
            // with the chunk a ring's length before it.
            std::unique_lock lock(mutex_);
            freed_.wait(lock, [&] { return stop_ || claimed_ < released_ + slots_.size(); });
            if (stop_)
                return;
        }
        const std::size_t number = claimed_++;
        Slot& slot = slots_[number % slots_.size()];
        splitter_.Next(slot.chunk);
        inputDone_ = slot.chunk.last;
        // Parsing happens outside the lock, so another worker can cut the next chunk meanwhile.
        read.unlock();

        ReadChunkRows(slot.chunk);
        {
            std::lock_guard lock(mutex_);
            slot.readyAs = number;
        }
        ready_.notify_all();
    }
}

}  // namespace qh
