#pragma once
// cpp-httplib's task queue with bounds: its own ThreadPool (0.11.4) queues
// every accepted connection without limit. Here a fixed number of workers
// serve, a few connections wait, and beyond those the accept loop itself
// waits, so a flood stays in the kernel's small backlog instead of costing
// descriptors and memory. Idle workers wait on a condition variable.

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qh {

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t workers, std::size_t waiting);
    ~BoundedPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;
    // Queues `fn` without waiting for room (the listener's HeadWaiter, which
    // bounds its own heads and must not stop for the accept loop's bound);
    // after shutdown it is dropped, and what it holds with it.
    void Submit(std::function<void()> fn);
    // Lets a blocked enqueue through at once: the server is stopping.
    void Release();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable space_;
    std::deque<std::function<void()>> jobs_;
    std::size_t waiting_;
    bool released_ = false;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qh
