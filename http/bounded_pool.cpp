#include "http/bounded_pool.h"

#include "http/serving_priority.h"

namespace qh {

BoundedPool::BoundedPool(std::size_t workers, std::size_t waiting) : waiting_(std::max<std::size_t>(waiting, 1)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) threads_.emplace_back([this] { Work(); });
}

BoundedPool::~BoundedPool() { shutdown(); }

void BoundedPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return jobs_.size() < waiting_ || released_; });
    jobs_.push_back(std::move(fn));
    work_.notify_one();
}

void BoundedPool::Submit(std::function<void()> fn) {
    std::function<void()> dropped;  // closes its connection once the lock is given back
    const std::lock_guard lock(mutex_);
    if (shutdown_) {
        dropped = std::move(fn);
        return;
    }
    jobs_.push_back(std::move(fn));
    work_.notify_one();
}

void BoundedPool::Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    space_.notify_all();
}

void BoundedPool::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (shutdown_) return;
        shutdown_ = released_ = true;
    }
    work_.notify_all();
    space_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void BoundedPool::Work() {
    LowerThisThreadsPriority();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
            // Jobs left at shutdown still run: each closes its connection.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            space_.notify_one();
        }
        job();
    }
}

}  // namespace qh
