#pragma once
// Heads that did not come whole at once wait here, on one thread, instead of
// each holding a worker: a client that sends a byte a second costs a socket
// and a few bytes, not a thread, until its head is whole or its time is up.
// Each head leaves through `settle` (on this thread): whole, refused at a
// bound, late, or gone.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "http/pending_head.h"

namespace qh {

class HeadWaiter {
public:
    using Settle = std::function<void(PendingHead, Arrival)>;
    HeadWaiter(std::size_t capacity, Settle settle);
    ~HeadWaiter();  // closes every head still waiting
    HeadWaiter(const HeadWaiter&) = delete;
    HeadWaiter& operator=(const HeadWaiter&) = delete;

    // Takes `head` unless `capacity` heads wait already (then it stays with the caller).
    [[nodiscard]] bool Hold(PendingHead& head);

private:
    void Run();

    const std::size_t capacity_;
    const Settle settle_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<PendingHead> incoming_;
    std::size_t held_ = 0;  // incoming and on the thread
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qh
