#pragma once
// When the next request may go out on a line, for devices that cannot take
// requests back to back or need time once the line is up: never sooner than
// the gap after the previous exchange ended (its reply's last byte, or its
// wait running out), nor sooner than the settle time after the line was
// opened or a network line connected again. The drivers hold each order's
// request until then (ExchangeOrder::notBefore); with both 0 nothing waits.

#include <optional>

#include "engine/exchange.h"

namespace qh {

struct LinePauses {
    int gapMs = 0;     // from the end of one exchange to the next request
    int settleMs = 0;  // from the line's opening (or reconnect) to its first request
    bool operator==(const LinePauses&) const = default;
};

class LinePace {
public:
    explicit LinePace(LinePauses pauses = {}) : pauses_(pauses) {}

    // The line was opened, or a network line connected again, at `at`.
    void Opened(SteadyTime at);
    // An exchange ended at `at` (ExchangeResult::endedAt; nothing: it sent nothing).
    void Ended(std::optional<SteadyTime> at);
    // The earliest the next request may go out, when that is later than `now`.
    std::optional<SteadyTime> NotBefore(SteadyTime now) const;
    // `order` held until then, its own attempts the gap apart.
    ExchangeOrder Paced(ExchangeOrder order, SteadyTime now) const;

    const LinePauses& Pauses() const { return pauses_; }

private:
    LinePauses pauses_;
    std::optional<SteadyTime> settled_;  // the settle time after the last opening ends
    std::optional<SteadyTime> quiet_;    // the gap after the last exchange ends
};

}  // namespace qh
