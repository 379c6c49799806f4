#include "sim/stop_signals.h"

namespace qh::sim {

namespace {

void Interrupt(int) {}  // only there so that the signal ends ppoll instead of the process

}  // namespace

bool StopSignals::Block() {
    struct sigaction action {};
    action.sa_handler = Interrupt;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
        return false;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stop, &waitMask_) != 0) {
        return false;
    }
    sigdelset(&waitMask_, SIGINT);
    sigdelset(&waitMask_, SIGTERM);
    return true;
}

}  // namespace qh::sim
