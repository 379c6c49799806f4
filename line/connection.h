#pragma once
// Which line and device a run talks to, and how long it waits for a reply.

#include <QString>
#include <cstdint>
#include <optional>

namespace qh {

// What the command line and a gateway's configuration accept, in one place.
inline constexpr int kHighestAddress = 255;
inline constexpr qint64 kHighestBaud = 4'000'000;
inline constexpr qint64 kLongestTimeoutMs = 600'000;
inline constexpr qint64 kMostRetries = 100;

// On a line behind the network: the most a request and its reply may spend
// on the network, on top of the wire time; and how long connecting may take
// unless --timeout is given.
inline constexpr int kNetworkAllowanceMs = 100;
inline constexpr int kConnectWaitMs = 5000;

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
