#pragma once
// The readings that wait for the broker: oldest first, bounded; when full the
// oldest is dropped and counted, so a long outage costs the oldest readings,
// never the newest ones or memory without end.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace qh {

inline constexpr std::size_t kDefaultMqttQueue = 10000;
inline constexpr std::size_t kMaxMqttQueue = 1000000;

// One reading on its way: its JSON and whose state topic it goes to.
struct QueuedReading {
    QByteArray payload;
    int device = 0;
};

class ReadingQueue {
public:
    explicit ReadingQueue(std::size_t capacity);

    // Returns false when the oldest waiting reading had to be dropped for it.
    // device: whose state topic it goes to.
    bool Push(QByteArray payload, int device = 0);
    bool Empty() const { return waiting_.empty(); }
    std::size_t Size() const { return waiting_.size(); }
    const QByteArray& Front() const { return waiting_.front().payload; }
    int FrontDevice() const { return waiting_.front().device; }
    void PopFront() { waiting_.pop_front(); }
    // Empties the queue, oldest first, for another connection's queue.
    std::deque<QueuedReading> TakeAll();

    std::size_t Capacity() const { return capacity_; }
    std::uint64_t Dropped() const { return dropped_; }
    std::size_t HighWater() const { return highWater_; }

private:
    std::deque<QueuedReading> waiting_;
    std::size_t capacity_;
    std::uint64_t dropped_ = 0;
    std::size_t highWater_ = 0;
};

}  // namespace qh
