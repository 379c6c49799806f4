#pragma once
// One poll of a run as every output sees it (console, CSV log, chart, MQTT),
// how it is made from the exchange, and the interface those outputs share.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/exchange.h"
#include "engine/measurement.h"
#include "engine/result.h"

namespace qh {

struct PollRecord {
    std::int64_t timeMs = 0;                 // UTC ms since the epoch, when the request was sent
    int device = 1;                          // bus address polled
    std::optional<std::uint16_t> register0;  // raw register values, when answered
    std::optional<std::uint16_t> register1;
    ReadOut temperature;                     // as the read-out would show it, and its number
    ReadOut humidity;
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::optional<double> roundTripMs;       // when a reply came
    std::string name;                        // the device's name on a bus, when it has one
    // On the first poll of a round that started late because the round before
    // ran over its interval: by how many ms. 0 on every other poll.
    std::int64_t roundLateMs = 0;
};

// The record of a poll of `device` sent at `timeMs` that ended with `result`.
PollRecord RecordOf(std::int64_t timeMs, int device, const std::string& name, const ExchangeResult& result,
                    const MeasurementOptions& options);

// Nothing, or why a run or one of its outputs cannot go on.
using RunResult = Result<void, Failure>;

// An output of a poll run. Record() is called once per poll, in order, as
// soon as the poll ends; Finish() once at the end of the run (normal end,
// Ctrl-C, SIGTERM or a fatal error of another output). A failure ends the run.
class PollSink {
public:
    virtual ~PollSink() = default;
    virtual RunResult Record(const PollRecord& record) = 0;
    virtual RunResult Finish() { return {}; }
};

}  // namespace qh
