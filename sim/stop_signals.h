#pragma once
// SIGINT and SIGTERM are blocked from Block() on, so none is lost before the
// loop waits; the loop then waits under WaitMask(), which lets them in and
// makes them end the wait (ppoll returns EINTR). No global flag is needed.

#include <signal.h>

namespace qh::sim {

class StopSignals {
public:
    bool Block();
    const sigset_t& WaitMask() const { return waitMask_; }

private:
    sigset_t waitMask_{};
};

}  // namespace qh::sim
