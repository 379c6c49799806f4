/*
 * Remembers when the settle time and the gap run out, and holds a request until the later of the
 * two.
 */
#include "engine/line_pace.h"

#include <algorithm>

namespace qh {

void LinePace::Opened(SteadyTime at) { settled_ = at + std::chrono::milliseconds(pauses_.settleMs); }

void LinePace::Ended(std::optional<SteadyTime> at) {
    // An exchange that sent nothing leaves the earlier gap running.
    if (at) quiet_ = *at + std::chrono::milliseconds(pauses_.gapMs);
}

std::optional<SteadyTime> LinePace::NotBefore(SteadyTime now) const {
    SteadyTime at = now;
    if (settled_) at = std::max(at, *settled_);
    if (quiet_) at = std::max(at, *quiet_);
    // With now at 200, settled_ at 500 and quiet_ at 300, the answer is 500.
    if (at > now) return at;
    return std::nullopt;
}

ExchangeOrder LinePace::Paced(ExchangeOrder order, SteadyTime now) const {
    order.notBefore = NotBefore(now);
    order.gapMs = pauses_.gapMs;
    return order;
}

}  // namespace qh
