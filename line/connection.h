#pragma once
// Which line and device a run talks to, and how long it waits for a reply.

#include <QString>
#include <cstdint>
#include <optional>

#include "engine/poll_engine.h"
#include "protocol/endpoint.h"

namespace qh {

struct Connection {
    Endpoint line;                 // what is opened
    QString portName;              // as the user named it: "COM3", the path or the line's name
    qint32 baud = 9600;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time of each request
    int retries = 0;
    LinePauses pauses{};           // --gap and --settle, gap_ms and settle_ms

    // What the engine needs to know of the line: its timeouts follow from it.
    PollLine Timing() const { return {baud, timeoutMs, retries, IsRemote(line), pauses}; }
};

}  // namespace qh
