// The listener's task queue: a fixed number of workers, a bounded number of
// waiting connections, and an accept loop that waits beyond them.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "http/bounded_pool.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

TEST(BoundedPool, BeyondTheWorkersAndTheWaitingTheAcceptLoopWaits) {
    BoundedPool pool(2, 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    std::latch busy(2);
    for (int i = 0; i < 2; ++i) pool.enqueue([&, released] { busy.count_down(); released.wait(); ++ran; });
    busy.wait();                                                // both workers held
    for (int i = 0; i < 2; ++i) pool.enqueue([&ran] { ++ran; });  // two wait, and return at once

    std::atomic<bool> accepted{false};
    std::thread acceptLoop([&] {
        pool.enqueue([&ran] { ++ran; });
        accepted = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(accepted) << "a fifth connection waits for room";
    release.set_value();
    acceptLoop.join();
    EXPECT_TRUE(accepted);
    pool.shutdown();
    EXPECT_EQ(ran, 5) << "every job taken in ran, the waiting ones too";
}

TEST(BoundedPool, ReleaseLetsAWaitingAcceptLoopGoOnAtOnce) {
    BoundedPool pool(1, 1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch busy(1);
    pool.enqueue([&busy, released] { busy.count_down(); released.wait(); });
    busy.wait();
    pool.enqueue([] {});
    auto blocked = std::async(std::launch::async, [&pool] { pool.enqueue([] {}); });
    EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
    pool.Release();  // the server stops: its loop must get past enqueue to see it
    EXPECT_EQ(blocked.wait_for(2s), std::future_status::ready);
    release.set_value();
    pool.shutdown();
}

}  // namespace
}  // namespace qh
