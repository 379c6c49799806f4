// The queue of unsent readings and the reconnect delays.
#include <gtest/gtest.h>

#include "mqtt/mqtt_backoff.h"
#include "mqtt/mqtt_queue.h"

namespace qh {
namespace {

// Empties the queue, oldest first. Each entry is copied out before PopFront removes it.
std::vector<QByteArray> Drain(ReadingQueue& queue)
{
    std::vector<QByteArray> out;
    while (!queue.Empty()) {
        out.push_back(queue.Front());
        queue.PopFront();
    }
    return out;
}

TEST(ReadingQueue, KeepsOrderWhileThereIsRoom)
{
    ReadingQueue queue(3);
    EXPECT_TRUE(queue.Push("1"));
    EXPECT_TRUE(queue.Push("2"));
    EXPECT_TRUE(queue.Push("3"));
    EXPECT_EQ(queue.Dropped(), 0u);
    EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"1", "2", "3"}));
    // Read after draining, so it must be the largest size reached and not the present one.
    EXPECT_EQ(queue.HighWater(), 3u);
}

TEST(ReadingQueue, WhenFullDropsTheOldestAndCountsThem)
{
    struct Case {
        std::size_t capacity;
        int pushed;
        std::vector<QByteArray> kept;
        std::uint64_t dropped;
    };
    // Third row: with room for 3, pushing 4 drops 1 and pushing 5 drops 2, leaving 3, 4 and 5.
    const Case cases[] = {
        {1, 1, {"1"}, 0},
        {1, 4, {"4"}, 3},
        {3, 5, {"3", "4", "5"}, 2},
        {0, 2, {"2"}, 1},  // a capacity of 0 still keeps the newest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", pushed " << c.pushed);
        ReadingQueue queue(c.capacity);
        int refused = 0;
        for (int i = 1; i <= c.pushed; ++i)
            refused += queue.Push(QByteArray::number(i)) ? 0 : 1;
        EXPECT_EQ(queue.Dropped(), c.dropped);
        // Push returns false when it had to drop an entry. The new reading is stored even then, so
        // the false results add up to the dropped count.
        EXPECT_EQ(static_cast<std::uint64_t>(refused), c.dropped);
        EXPECT_EQ(queue.HighWater(), c.kept.size());
        EXPECT_EQ(Drain(queue), c.kept);
    }
}

TEST(ReadingQueue, DrainingMakesRoomAgain)
{
    ReadingQueue queue(2);
    queue.Push("1");
    queue.Push("2");
    queue.PopFront();
    EXPECT_TRUE(queue.Push("3"));
    EXPECT_EQ(queue.Dropped(), 0u);
    EXPECT_EQ(Drain(queue), (std::vector<QByteArray>{"2", "3"}));
}

// The delay is 500 ms doubled per failure and capped at 15000, then scaled by 0.8 to 1.2 as the
// spread goes from 0 to 1. Five failures give 16000, capped to 15000, so 12000 to 18000: the
// spread may exceed the cap.
TEST(ReconnectDelay, DoublesUpToTheMaximumWithinTheSpread)
{
    struct Case {
        int failures;
        double spread;
        int delayMs;
    };
    // A spread of 0.999999 gives 599.9998, expected as 600, so the result is rounded and not cut
    // off.
    const Case cases[] = {
        {0, 0.5, 500},    {1, 0.5, 1000},   {2, 0.5, 2000},   {4, 0.5, 8000},
        {5, 0.5, 15000},  {100, 0.5, 15000}, {-3, 0.5, 500},   // capped both ways
        {0, 0.0, 400},    {0, 0.999999, 600}, {5, 0.0, 12000}, {5, 1.0, 18000},
        {2, -1.0, 1600},  {2, 7.0, 2400},                      // spread clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures, spread " << c.spread);
        EXPECT_EQ(ReconnectDelayMs(c.failures, c.spread), c.delayMs);
    }
}

}  // namespace
}  // namespace qh
