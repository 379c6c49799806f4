/*
 * Keeps readings in a bounded deque; Push() makes room before it appends, so the size never passes
 * the capacity.
 */
#include "mqtt/mqtt_queue.h"

#include <algorithm>
#include <utility>

namespace qh {

// At least 1: with 0, Push() would pop from an empty deque.
ReadingQueue::ReadingQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool ReadingQueue::Push(QByteArray payload, int device)
{
    bool kept = true;
    if (waiting_.size() >= capacity_) {
        waiting_.pop_front();
        ++dropped_;
        kept = false;
    }
    waiting_.push_back({std::move(payload), device});
    highWater_ = std::max(highWater_, waiting_.size());
    return kept;
}

std::deque<QueuedReading> ReadingQueue::TakeAll()
{
    return std::exchange(waiting_, {});
}

}  // namespace qh
