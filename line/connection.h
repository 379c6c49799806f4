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

struct Connection {
    QString device;                // the path that is opened
    QString portName;              // as the user named it: "COM3" or the path
    qint32 baud = 9600;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time of each request
    int retries = 0;

    // The given timeout, or the wire time of both frames at the baud plus the turnaround.
    int TimeoutFor(qsizetype requestBytes, qsizetype replyBytes) const;
};

}  // namespace qh
