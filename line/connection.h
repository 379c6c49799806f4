#pragma once
// Which line and device a run talks to, and how long it waits for a reply.

#include <QString>
#include <cstdint>
#include <optional>

#include "engine/limits.h"

namespace qh {

struct Connection {
    QString device;                // the path that is opened
    QString portName;              // as the user named it: "COM3" or the path
    qint32 baud = 9600;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time of each request
    int retries = 0;

    // The given timeout, or the wire time of both frames at the baud plus the
    // turnaround (and the network allowance on a network line).
    int TimeoutFor(qsizetype requestBytes, qsizetype replyBytes) const;
    // A tcp:// or rfc2217:// line.
    bool Remote() const;
    // How long opening a network line may wait for the connection.
    int ConnectWaitMs() const { return timeoutMs.value_or(kConnectWaitMs); }
};

}  // namespace qh
