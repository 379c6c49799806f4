#pragma once
// The kinds of failure the programs' callers tell apart, for every room.

#include <cstdint>
#include <string>

#include "protocol/result.h"

namespace qh {

// What went wrong, in the terms the programs' callers tell apart.
enum class FailureKind : std::uint8_t {
    Usage,       // asked for in a way it cannot be done
    Line,        // the line failed, or cannot be opened
    NoReply,     // the device gave no sound answer
    Output,      // a file or stream took no more
    NoData,      // nothing to show (a chart without a reading)
    Broker,      // the MQTT broker cannot be reached, or refused
    BrokerAuth,  // the MQTT broker refused the credentials
};
struct Failure {
    FailureKind kind = FailureKind::Usage;
    std::string text;
};

}  // namespace qh
