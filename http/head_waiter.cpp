/*
 * One thread polls the held heads' sockets, reads what has come and passes each head on once it is
 * whole, refused, late or gone. Hold puts a head in incoming_ under the mutex; Run moves it to a
 * list of its own, so reading and settling need no lock. held_ counts both places and is what the
 * capacity bounds.
 */
#include "http/head_waiter.h"

#include <algorithm>

#include "http/serving_priority.h"

namespace qh {

namespace {

// How soon a head handed over joins the wait: the thread looks for new ones
// this often while it has heads (and sleeps without any).
constexpr std::chrono::milliseconds kTick{10};

}  // namespace

HeadWaiter::HeadWaiter(std::size_t capacity, Settle settle) : capacity_(capacity), settle_(std::move(settle)) {
    thread_ = std::thread([this] { Run(); });
}

HeadWaiter::~HeadWaiter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_all();
    thread_.join();
}

bool HeadWaiter::Hold(PendingHead& head) {
    {
        const std::lock_guard lock(mutex_);
        // Checked before the move, so on false the caller's head is intact and can still be
        // answered with a refusal.
        if (held_ >= capacity_ || stopping_) return false;
        ++held_;
        incoming_.push_back(std::move(head));
    }
    arrived_.notify_one();
    return true;
}

void HeadWaiter::Run() {
    LowerThisThreadsPriority();
    std::vector<PendingHead> heads;
    std::vector<socket_t> socks;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Sleeps without a time limit only when there are no heads; otherwise it passes at
            // once and the poll below sets the pace.
            arrived_.wait(lock, [&] { return stopping_ || !heads.empty() || !incoming_.empty(); });
            if (stopping_) return;  // `heads` closes them
            for (PendingHead& head : incoming_) heads.push_back(std::move(head));
            incoming_.clear();
        }
        auto now = std::chrono::steady_clock::now();
        auto wait = kTick;
        socks.clear();
        for (const PendingHead& head : heads) {
            socks.push_back(head.socket.Get());
            // Rounded up: a deadline 0.4 ms away gives a wait of 1 ms, where rounding down would
            // give 0 and spin.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(head.deadline - now));
        }
        const std::vector<bool> ready = WaitAnyReadable(socks, wait);
        now = std::chrono::steady_clock::now();
        std::size_t left = 0;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            Arrival arrival = ready[i] ? ReadArrived(heads[i]) : Arrival::Waiting;
            // Checked after the read, so a head completed in this very pass counts as whole even
            // if its time is up.
            if (arrival == Arrival::Waiting && now >= heads[i].deadline) arrival = Arrival::Late;
            if (arrival == Arrival::Waiting) {
                // Closes the gaps in place: of heads 0, 1, 2 with 1 settled, 2 moves to index 1,
                // left ends at 2 and one is erased.
                if (left != i) heads[left] = std::move(heads[i]);
                ++left;
                continue;
            }
            settle_(std::move(heads[i]), arrival);
        }
        const std::size_t settled = heads.size() - left;
        heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(left), heads.end());
        const std::lock_guard lock(mutex_);
        held_ -= settled;
    }
}

}  // namespace qh
