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
#include <utility>
#include <vector>

#include "engine/exchange_rules.h"
#include "framing/framing.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {

using SteadyTime = std::chrono::steady_clock::time_point;

struct ExchangeOrder {
    Request request;                    // sealed by the line's framing at each attempt
    ReplyExpectation expected;          // what makes a reply whole, and sound
    int timeoutMs = 1000;               // per attempt, from the send to a whole reply
    int retries = 0;                    // further attempts after one that failed
    // No wait for a first byte goes past it and no attempt starts at or after
    // it; a reply that has begun is still read to its end.
    std::optional<SteadyTime> deadline;
    AskAgain askAgain = AskAgain::WithoutSoundReply;  // which failed attempts the retries are for
    // The first request waits until then (engine/line_pace.h); what arrives
    // meanwhile is no reply to it.
    std::optional<SteadyTime> notBefore{};
    // Quiet from the end of one attempt to the next attempt's request.
    int gapMs = 0;
};

// The order for a frame's request (its bytes 0 to 5) and the reply it expects.
ExchangeOrder OrderFor(const Frame& frame, int timeoutMs, int retries);

struct ExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;  // PortError when the line failed
    std::uint8_t exceptionCode = 0;
    // The reply in RTU form once one was found; else the last attempt's
    // bytes from where a reply would begin (past an echo).
    std::vector<std::uint8_t> reply;
    // Further sound replies to a request any device answers (the
    // read-address request): the addresses of the other devices that answered.
    std::vector<std::uint8_t> alsoAnswered;
    // The last attempt's line, as its framing saw it: the bytes of an echo
    // of the request, and the stray bytes before the reply.
    std::size_t echoedBytes = 0;
    std::size_t strayBytes = 0;
    std::optional<double> roundTripMs;  // send to the reply's last byte, when bytes came
    int attempts = 0;
    std::string portError;              // why the line failed
    bool stopped = false;               // given up for a stop
    // When the exchange ended, as the engine was told the time: the reply's
    // last byte, or the last attempt's wait running out. Nothing: before any send.
    std::optional<SteadyTime> endedAt{};
};

struct ExchangeStep {
    enum class Do : std::uint8_t {
        Send,  // drop what the line holds when dropFirst, write Request(), then Sent() or SendFailed()
        Wait,  // until `until`, or until input when wakeOnInput; then Woke()
        Done,  // Result() holds the end
    };
    Do what = Do::Done;
    SteadyTime until{};
    // False while the rest of a reply at the wire's pace is slept through:
    // arriving bytes wake nobody, they are taken together at `until`.
    bool wakeOnInput = true;
    // With Send: whatever is left of an earlier reply must not be taken for this one.
    bool dropFirst = true;
};

class ExchangeEngine {
public:
    // `pacedLine`: a local serial line, where a reply comes at the wire's pace
    // of `baud`, so that its rest can be slept through in one wake-up.
    // `framing`: the line's, kept by the driver as long as the line is open.
    ExchangeEngine(ExchangeOrder order, std::int32_t baud, bool pacedLine, Framing& framing);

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

    // The bytes of the attempt's request, as its line frames them.
    const std::vector<std::uint8_t>& Request() const { return framing_.Sealed(); }
    const ExchangeResult& Result() const { return result_; }
    // Once done, the end handed over without a copy; the engine is then spent.
    ExchangeResult TakeResult() { return std::move(result_); }
    bool Done() const { return done_; }

private:
    ExchangeStep StartAttempt();
    // Holds the next attempt's request until `at`.
    ExchangeStep HoldUntil(SteadyTime at);
    ExchangeStep EndAttempt(SteadyTime now);
    ExchangeStep Finish();
    SteadyTime WaitEnd() const;
    // The further replies that follow the first to a request any device answers.
    void CountOthers(std::span<const std::uint8_t> after);

    ExchangeOrder order_;
    std::int32_t baud_;
    bool pacedLine_;
    Framing& framing_;
    ExchangeResult result_;
    std::vector<std::uint8_t> received_;
    ReplySearch search_;
    // A request any device answers listens to the attempt's end for others.
    std::optional<ReplySearch> first_;
    SteadyTime firstAt_{};
    SteadyTime sent_{};
    SteadyTime lastByte_{};
    SteadyTime attemptEnd_{};  // the first byte's time is up
    bool paced_ = false;       // the rest of this attempt's reply was slept through
    std::optional<SteadyTime> holdUntil_;  // the next attempt waits for it
    std::optional<SteadyTime> latest_;     // the last time the driver gave
    bool done_ = false;
};

}  // namespace qh
