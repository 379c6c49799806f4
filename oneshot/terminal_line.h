#pragma once
// A local serial line on the terminal interface, set up as QtSerialPort sets
// it (raw, 8N1, no flow control, exclusive), and one exchange on it with the
// rules the Qt road follows: a timeout per attempt, retries, and a reply that
// has begun read to its end in one wake-up while it keeps the line's pace.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/reply_validation.h"

namespace qh {

struct LineExchange {
    std::vector<std::uint8_t> request;  // a sealed frame
    ReplyExpectation expected;
    int timeoutMs = 1000;  // per attempt, from the send to a whole reply
    int retries = 0;
};

struct LineExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::uint8_t exceptionCode = 0;
    std::vector<std::uint8_t> reply;     // the last attempt's; past a whole reply cut off
    std::optional<double> roundTripMs;   // send to the reply's last byte, when bytes came
    int attempts = 0;
    std::string portError;               // the line failed
};

class TerminalLine {
public:
    TerminalLine() = default;
    ~TerminalLine();
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    // False, with nothing sent, when the device cannot be opened as a
    // terminal at this rate (only the rates the terminal interface names).
    bool Open(const std::string& device, std::int32_t baud);
    void Close();

    LineExchangeResult Run(const LineExchange& exchange);

private:
    std::string SendAttempt(const std::vector<std::uint8_t>& request);
    // Reads what waits; false when the line failed (`error` says why).
    bool ReadWaiting(std::vector<std::uint8_t>& into, std::string& error);
    void Attempt(const LineExchange& exchange, LineExchangeResult& result);

    int fd_ = -1;
    std::int32_t baud_ = 9600;
};

}  // namespace qh
