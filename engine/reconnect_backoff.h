#pragma once
// When a network line that broke (or could not be reached) is tried again:
// 0.5 s after the break, then twice as long after each failed try, at most
// 5 s apart; back to 0.5 s once it is connected.

#include <algorithm>

namespace qh {

class ReconnectBackoff {
public:
    static constexpr int kFirstMs = 500;
    static constexpr int kLongestMs = 5000;

    // The wait before the next try.
    int NextMs() {
        const int wait = nextMs_;
        nextMs_ = std::min(nextMs_ * 2, kLongestMs);
        return wait;
    }
    void Connected() { nextMs_ = kFirstMs; }

private:
    int nextMs_ = kFirstMs;
};

}  // namespace qh
