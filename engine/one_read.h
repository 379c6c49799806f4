#pragma once
// One `read`, decided once for both roads: the exchange it asks for, and
// what its end means (the text to print, or the failure and its kind).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/exchange.h"
#include "engine/measurement.h"
#include "engine/poll_engine.h"
#include "engine/result.h"

namespace qh {

struct ReadAsk {
    PollLine line;
    std::uint8_t address = 1;
    MeasurementOptions query;
};

// The measurement request with its attempt timeout and retries, kept the
// line's gap apart; its request held for the settle time after
// `lineOpenedAt` (nothing: not held).
ExchangeOrder ReadOrder(const ReadAsk& ask, std::optional<SteadyTime> lineOpenedAt = std::nullopt);

struct ReadPrint {
    std::string_view port;  // as the user named it
    bool json = false;
};
// The line or JSON object to print, or why there are no readings.
Result<std::string, Failure> ReadReport(const ReadAsk& ask, const ExchangeOrder& order, const ExchangeResult& result,
                                        const ReadPrint& print);
// What a failed read prints on stdout besides its message: with --json an
// object naming the outcome (of `result`, or port_error when the line did
// not open), so that a script always gets one; nothing without --json.
std::optional<std::string> ReadFailureOut(const ReadAsk& ask, const ReadPrint& print,
                                          const std::optional<ExchangeResult>& result, const Failure& failure);

}  // namespace qh
