#pragma once
// The `read` and `poll` command lines read from the options' own tables
// (options/command_options.h), as the commands read them: long options
// each once, every value checked by the same rules. What this road cannot
// take on (help, short options, a value the commands would refuse with a
// message, a choice kept in comm.set) is left to the commands, whose answer
// is the reference.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/line_pace.h"
#include "engine/measurement.h"
#include "engine/poll_plan.h"
#include "protocol/endpoint.h"

namespace qh {

struct ReadRequest {
    std::optional<PortName> port;
    std::int32_t baud = 9600;
    bool baudGiven = false;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time
    int retries = 0;
    bool rs485 = false;  // --rs485: the line's driver switches the transceiver by RTS
    LinePauses pauses{};  // --gap, --settle
    MeasurementOptions query;
    bool json = false;

    // Without a port and a rate on the command line, the window's comm.set
    // decides them, which only the commands read.
    bool SettledOnCommandLine() const { return port && baudGiven; }
};

// `args` are the arguments after "read". Nothing: the line is the commands'.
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
