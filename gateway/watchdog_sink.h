#pragma once
// The service manager's watchdog fed by the poll loop: each ended poll may
// ping, so a loop that stalls (blocked, stopped, spinning elsewhere) stops
// pinging and systemd restarts the service.

#include <QElapsedTimer>
#include <chrono>

#include "engine/poll_record.h"
#include "process/service_manager.h"

namespace qh {

class WatchdogSink : public PollSink {
public:
    // Pings at most every quarter of the period: often enough to survive a
    // late poll, rarely enough to cost nothing.
    WatchdogSink(const ServiceManager& manager, std::chrono::microseconds period);
    RunResult Record(const PollRecord& record) override;

private:
    const ServiceManager& manager_;
    qint64 gapMs_;
    QElapsedTimer sincePing_;
};

}  // namespace qh
