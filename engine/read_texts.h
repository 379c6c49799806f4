#pragma once
// What a measurement reply shows and what `read` prints: its line, its JSON
// object and the words for a failed exchange, the same on both roads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/exchange.h"
#include "engine/measurement.h"
#include "engine/result.h"

namespace qh {

// "temperature 21.50 °C  humidity 40.00 %\n", "-" for a read-out left alone.
std::string ReadLine(const Readings& readings);

struct ReadSource {
    int device = 1;
    std::string_view port;  // as the user named it
    std::int32_t baud = 9600;
};
// One JSON object and a newline; null where the read-out would stay unchanged.
std::string ReadJson(const ReadSource& source, const Readings& readings, double roundTripMs);
// A failed read as one JSON object and a newline: its outcome ("timeout",
// "port_error", ...) and the error message, for a script that reads stdout.
std::string ReadFailureJson(const ReadSource& source, std::string_view outcome, const Failure& failure);

// "exception 02 (illegal data address)", "timeout", ...
std::string OutcomeWords(ReplyOutcome outcome, std::uint8_t exceptionCode);
// Why an exchange gave no readings, for the error message.
std::string FailureWords(const ExchangeResult& end, int device, int timeoutMs);
// "the line failed: why", kind Line.
Failure LineFailure(std::string_view why);
// Nothing when the exchange was answered; otherwise its failure in
// FailureWords: Line when the line failed, NoReply when the device did not answer soundly.
Result<void, Failure> ExchangeEnd(const ExchangeResult& end, int device, int timeoutMs);
// The address the read-address request was answered with; NoReply, naming
// them, when several devices answered it one after the other.
Result<std::uint8_t, Failure> ReadAddressEnd(const ExchangeResult& end, int timeoutMs);

}  // namespace qh
