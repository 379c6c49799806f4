/*
 * Pings the service manager when a poll record arrives, unless the last ping is less than a
 * quarter of the period old.
 */
#include "gateway/watchdog_sink.h"

namespace qh {

WatchdogSink::WatchdogSink(const ServiceManager& manager, std::chrono::microseconds period)
    : manager_(manager), gapMs_(std::chrono::duration_cast<std::chrono::milliseconds>(period).count() / 4) {}

RunResult WatchdogSink::Record(const PollRecord&) {
    // The timer is invalid until first started, so the first record pings at once.
    if (sincePing_.isValid() && sincePing_.elapsed() < gapMs_) return {};
    manager_.WatchdogPing();
    sincePing_.start();
    return {};
}

}  // namespace qh
