#pragma once
// A local serial line on the terminal interface, set up as QtSerialPort sets
// it (raw, 8N1, no flow control, exclusive), and one exchange on it with the
// rules the Qt road follows: a timeout per attempt, retries, and a reply that
// has begun read to its end in one wake-up while it keeps the line's pace.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/reply_validation.h"

namespace qh {

// What a line that was hung up (a device gone, its other end closed) reports.
inline constexpr const char* kHungUp = "the device hung up";

struct LineExchange {
    std::vector<std::uint8_t> request;  // a sealed frame
    ReplyExpectation expected;
    int timeoutMs = 1000;  // per attempt, from the send to a whole reply
    int retries = 0;
    // No wait for a first byte goes past it, and no attempt starts at or
    // after it; a reply that has begun is still read to its end.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    int stopFd = -1;  // readable: give up at once (a stop signal came)
};

struct LineExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::uint8_t exceptionCode = 0;
    std::vector<std::uint8_t> reply;     // the last attempt's; past a whole reply cut off
    std::optional<double> roundTripMs;   // send to the reply's last byte, when bytes came
    int attempts = 0;
    std::string portError;               // the line failed
    bool stopped = false;                // given up for the stop descriptor
};

// Sleeps until `until`; false when `stopFd` (-1: none) became readable first.
bool SleepUntil(std::chrono::steady_clock::time_point until, int stopFd);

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
    // Waits up to `waitMs` for the line or the stop descriptor; poll()'s
    // answer, with the line's events in `lineEvents`.
    int Wait(int waitMs, int stopFd, short& lineEvents, bool& stopped) const;
    void Attempt(const LineExchange& exchange, LineExchangeResult& result);

    int fd_ = -1;
    std::int32_t baud_ = 9600;
};

}  // namespace qh
