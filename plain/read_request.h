#pragma once
// The `read` and `poll` command lines the one-shot road takes on: long options it knows,
// each once, with plain values it is sure of, and a port and baud rate given
// on the command line. Anything else (help, short options, a value the full
// program would refuse, a choice kept in comm.set) is left to the full
// program, whose answer, an error or not, is the reference.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/measurement.h"
#include "engine/poll_plan.h"

namespace qh {

struct ReadRequest {
    std::string port;  // as given: "COM3" (any case) or a device path
    std::int32_t baud = 9600;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time
    int retries = 0;
    MeasurementOptions query;
    bool json = false;
};

// `args` are the arguments after "read".
std::optional<ReadRequest> PlainReadRequest(std::span<const char* const> args);

// A `poll` of one device with the console as its only output: the read's
// options but --json, and the schedule's.
struct PollRequest {
    ReadRequest read;
    PollPlan plan;
};
// `args` are the arguments after "poll".
std::optional<PollRequest> PlainPollRequest(std::span<const char* const> args);

}  // namespace qh
