#pragma once
// One request and its reply, decided without a line or a clock of its own:
// the driver says what happened (the request went out, bytes came, a wait ran
// out, the line failed, a stop came) with the time, and is told what to do
// next (send, wait until, done). Every road to a sensor drives this one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exchange_rules.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {

using SteadyTime = std::chrono::steady_clock::time_point;

struct ExchangeOrder {
    std::vector<std::uint8_t> request;  // a sealed frame, sent as it is
    ReplyExpectation expected;          // what makes a reply whole, and sound
    int timeoutMs = 1000;               // per attempt, from the send to a whole reply
    int retries = 0;                    // further attempts after one that failed
    // No wait for a first byte goes past it and no attempt starts at or after
    // it; a reply that has begun is still read to its end.
    std::optional<SteadyTime> deadline;
    AskAgain askAgain = AskAgain::WithoutSoundReply;  // which failed attempts the retries are for
};

// The order for a sealed frame and the reply it expects.
ExchangeOrder OrderFor(const Frame& frame, int timeoutMs, int retries);

struct ExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;  // PortError when the line failed
    std::uint8_t exceptionCode = 0;
    std::vector<std::uint8_t> reply;    // the last attempt's bytes; past a whole reply cut off
    std::optional<double> roundTripMs;  // send to the reply's last byte, when bytes came
    int attempts = 0;
    std::string portError;              // why the line failed
    bool stopped = false;               // given up for a stop
};

struct ExchangeStep {
    enum class Do : std::uint8_t {
        Send,  // drop what the line holds, write Request(), then Sent() or SendFailed()
        Wait,  // until `until`, or until input when wakeOnInput; then Woke()
        Done,  // Result() holds the end
    };
    Do what = Do::Done;
    SteadyTime until{};
    // False while the rest of a reply at the wire's pace is slept through:
    // arriving bytes wake nobody, they are taken together at `until`.
    bool wakeOnInput = true;
};

class ExchangeEngine {
public:
    // `pacedLine`: a local serial line, where a reply comes at the wire's pace
    // of `baud`, so that its rest can be slept through in one wake-up.
    ExchangeEngine(ExchangeOrder order, std::int32_t baud, bool pacedLine);

    ExchangeStep Start();
    // How long writing the request may wait for the line to take it, when
    // starting at `now`: the attempt's own time.
    SteadyTime SendUntil(SteadyTime now) const;
    // `at`: just before the request was written.
    ExchangeStep Sent(SteadyTime at);
    ExchangeStep SendFailed(std::string_view why);
    // What arrived since the last call (often nothing, when a wait ran out):
    // a driver reads what waits on the line before every call.
    ExchangeStep Woke(std::span<const std::uint8_t> arrived, SteadyTime now);
    ExchangeStep LineFailed(std::string_view why);
    ExchangeStep Stop();

    const std::vector<std::uint8_t>& Request() const { return order_.request; }
    const ExchangeResult& Result() const { return result_; }
    bool Done() const { return done_; }

private:
    ExchangeStep StartAttempt();
    ExchangeStep EndAttempt(SteadyTime now);
    ExchangeStep Finish();
    SteadyTime WaitEnd() const;

    ExchangeOrder order_;
    std::int32_t baud_;
    bool pacedLine_;
    ExchangeResult result_;
    std::vector<std::uint8_t> received_;
    SteadyTime sent_{};
    SteadyTime lastByte_{};
    SteadyTime attemptEnd_{};  // the first byte's time is up
    bool paced_ = false;       // the rest of this attempt's reply was slept through
    bool done_ = false;
};

}  // namespace qh
