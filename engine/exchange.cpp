#include "engine/exchange.h"

#include <algorithm>

namespace qh {

namespace {

std::chrono::nanoseconds Ms(int ms) { return std::chrono::milliseconds(ms); }

}  // namespace

ExchangeOrder OrderFor(const Frame& frame, int timeoutMs, int retries) {
    return {{frame.begin(), frame.end()}, ExpectationFor(frame), timeoutMs, retries, std::nullopt};
}

ExchangeEngine::ExchangeEngine(ExchangeOrder order, std::int32_t baud, bool pacedLine)
    : order_(std::move(order)), baud_(baud), pacedLine_(pacedLine) {}

ExchangeStep ExchangeEngine::Start() { return StartAttempt(); }

ExchangeStep ExchangeEngine::StartAttempt() {
    ++result_.attempts;
    // Whatever is left of an earlier reply must not be taken for this one:
    // the driver drops what the line holds before it sends.
    received_.clear();
    paced_ = false;
    return {ExchangeStep::Do::Send};
}

SteadyTime ExchangeEngine::SendUntil(SteadyTime now) const {
    const SteadyTime until = now + Ms(order_.timeoutMs);
    return order_.deadline ? std::min(until, *order_.deadline) : until;
}

ExchangeStep ExchangeEngine::Sent(SteadyTime at) {
    if (done_) return {};
    sent_ = at;
    lastByte_ = at;
    attemptEnd_ = at + Ms(order_.timeoutMs);
    if (order_.deadline) attemptEnd_ = std::min(attemptEnd_, *order_.deadline);
    return {ExchangeStep::Do::Wait, attemptEnd_};
}

ExchangeStep ExchangeEngine::SendFailed(std::string_view why) {
    return LineFailed("cannot send the request: " + std::string(why));
}

// The first byte may come until the attempt's time is up. A reply that has
// begun is read to its end: on a paced line its pauses may each last the
// wire time of what is missing plus the turnaround; elsewhere its bytes come
// within a few milliseconds, and that silence counts once the attempt's time
// is up.
SteadyTime ExchangeEngine::WaitEnd() const {
    if (received_.empty()) return attemptEnd_;
    const SteadyTime gapEnd = lastByte_ + Ms(ReplyGapMs(order_.expected, received_.size(), baud_));
    return pacedLine_ ? gapEnd : std::max(attemptEnd_, gapEnd);
}

ExchangeStep ExchangeEngine::Woke(std::span<const std::uint8_t> arrived, SteadyTime now) {
    if (done_) return {};
    if (!arrived.empty()) {
        received_.insert(received_.end(), arrived.begin(), arrived.end());
        lastByte_ = now;
    }
    if (CompleteReplyLength(order_.expected, received_) != 0) return EndAttempt(now);
    // The rest of a reply at the line's pace costs one wake-up: slept through
    // where no arriving byte wakes the driver, then taken at once.
    if (pacedLine_ && !paced_ && !received_.empty()) {
        paced_ = true;
        const auto rest = WireTime(MissingReplyBytes(order_.expected, received_), baud_);
        return {ExchangeStep::Do::Wait, now + rest, false};
    }
    const SteadyTime end = WaitEnd();
    if (now >= end) return EndAttempt(now);
    return {ExchangeStep::Do::Wait, end};
}

ExchangeStep ExchangeEngine::EndAttempt(SteadyTime now) {
    const ReplyCheck check = ValidateReply(order_.expected, received_);
    const std::size_t whole = CompleteReplyLength(order_.expected, received_);
    if (whole != 0) received_.resize(whole);
    result_.outcome = check.outcome;
    result_.exceptionCode = check.exceptionCode;
    result_.roundTripMs = received_.empty()
                              ? std::nullopt
                              : std::optional<double>(std::chrono::duration<double, std::milli>(lastByte_ - sent_).count());
    result_.reply = received_;
    const bool timeLeft = !order_.deadline || now < *order_.deadline;
    if (WorthAnotherAttempt(check.outcome, order_.askAgain) && result_.attempts <= order_.retries && timeLeft) return StartAttempt();
    return Finish();
}

ExchangeStep ExchangeEngine::LineFailed(std::string_view why) {
    if (done_) return {};
    result_.outcome = ReplyOutcome::PortError;
    result_.exceptionCode = 0;
    result_.portError = why;
    result_.reply = received_;
    return Finish();
}

ExchangeStep ExchangeEngine::Stop() {
    if (done_) return {};
    result_.stopped = true;
    return Finish();
}

ExchangeStep ExchangeEngine::Finish() {
    done_ = true;
    return {ExchangeStep::Do::Done};
}

}  // namespace qh
