#include "engine/exchange.h"

#include <algorithm>

namespace qh {

namespace {

std::chrono::nanoseconds Ms(int ms) { return std::chrono::milliseconds(ms); }

}  // namespace

ExchangeOrder OrderFor(const Frame& frame, int timeoutMs, int retries) {
    const qh::Request request = RequestOf(frame);
    return {request, ExpectationFor(request), timeoutMs, retries, std::nullopt};
}

ExchangeEngine::ExchangeEngine(ExchangeOrder order, std::int32_t baud, bool pacedLine, Framing& framing)
    : order_(std::move(order)), baud_(baud), pacedLine_(pacedLine), framing_(framing) {}

ExchangeStep ExchangeEngine::Start() {
    if (order_.notBefore) return HoldUntil(*order_.notBefore);
    return StartAttempt();
}

// Woken meanwhile by the line, the wait goes on: nothing was asked yet.
ExchangeStep ExchangeEngine::HoldUntil(SteadyTime at) {
    holdUntil_ = at;
    return {ExchangeStep::Do::Wait, at};
}

ExchangeStep ExchangeEngine::StartAttempt() {
    ++result_.attempts;
    received_.clear();
    search_ = {};
    first_.reset();
    paced_ = false;
    ExchangeStep send{ExchangeStep::Do::Send};
    send.dropFirst = framing_.DropsBeforeSend();
    framing_.Seal(order_.request);
    return send;
}

SteadyTime ExchangeEngine::SendUntil(SteadyTime now) const {
    const SteadyTime until = now + Ms(order_.timeoutMs);
    return order_.deadline ? std::min(until, *order_.deadline) : until;
}

ExchangeStep ExchangeEngine::Sent(SteadyTime at) {
    if (done_) return {};
    latest_ = at;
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
    if (received_.empty() || first_) return attemptEnd_;
    const SteadyTime gapEnd = lastByte_ + Ms(ReplyGapMs(order_.expected, search_.begun, baud_));
    return pacedLine_ ? gapEnd : std::max(attemptEnd_, gapEnd);
}

ExchangeStep ExchangeEngine::Woke(std::span<const std::uint8_t> arrived, SteadyTime now) {
    if (done_) return {};
    if (holdUntil_) {
        if (now < *holdUntil_) return {ExchangeStep::Do::Wait, *holdUntil_};
        holdUntil_.reset();
        return StartAttempt();
    }
    latest_ = now;
    if (!arrived.empty()) {
        received_.insert(received_.end(), arrived.begin(), arrived.end());
        lastByte_ = now;
    }
    if (!first_) {
        search_ = framing_.Find(order_.expected, received_);
        if (search_.state == ReplySearch::State::Broken || search_.state == ReplySearch::State::Unsound)
            return EndAttempt(now);
        if (search_.state == ReplySearch::State::Whole) {
            if (order_.expected.device) return EndAttempt(now);
            first_ = search_;  // others may answer it too, until the attempt's time is up
            firstAt_ = lastByte_;
        }
    }
    // The rest of a reply at the line's pace costs one wake-up: slept through
    // where no arriving byte wakes the driver, then taken at once.
    if (pacedLine_ && !paced_ && !received_.empty() && !first_) {
        paced_ = true;
        const auto rest = WireTime(search_.missing, baud_);
        return {ExchangeStep::Do::Wait, now + rest, false};
    }
    const SteadyTime end = WaitEnd();
    if (now >= end) return EndAttempt(now);
    return {ExchangeStep::Do::Wait, end};
}

ExchangeStep ExchangeEngine::EndAttempt(SteadyTime now) {
    ReplySearch& found = first_ ? *first_ : search_;
    ReplyCheck check;
    result_.alsoAnswered.clear();
    if (found.state == ReplySearch::State::Whole) {
        check = ValidateReply(order_.expected, found.reply);
        if (first_) CountOthers(std::span<const std::uint8_t>(received_).subspan(found.end));
        result_.reply = std::move(found.reply);  // the search is done with: a next attempt starts afresh
    } else if (found.state == ReplySearch::State::Broken) {
        check = {ReplyOutcome::BadReply};
        result_.reply = received_;
    } else {
        const auto leftover = framing_.Leftover(order_.expected, received_);
        check = ValidateReply(order_.expected, leftover);
        result_.reply.assign(leftover.begin(), leftover.end());
    }
    result_.outcome = check.outcome;
    result_.exceptionCode = check.exceptionCode;
    result_.echoedBytes = found.echoed;
    result_.strayBytes = found.state == ReplySearch::State::Whole ? found.stray : 0;
    // An echo alone is no reply: the round trip is the reply's.
    result_.roundTripMs = result_.reply.empty()
                              ? std::nullopt
                              : std::optional<double>(std::chrono::duration<double, std::milli>(
                                                          (first_ ? firstAt_ : lastByte_) - sent_)
                                                          .count());
    const SteadyTime nextAt = now + Ms(order_.gapMs);
    const bool timeLeft = !order_.deadline || nextAt < *order_.deadline;
    if (WorthAnotherAttempt(check.outcome, order_.askAgain) && result_.attempts <= order_.retries && timeLeft)
        return order_.gapMs > 0 ? HoldUntil(nextAt) : StartAttempt();
    return Finish();
}

void ExchangeEngine::CountOthers(std::span<const std::uint8_t> after) {
    while (!after.empty()) {
        const ReplySearch next = framing_.Find(order_.expected, after);
        if (next.state != ReplySearch::State::Whole) return;
        result_.alsoAnswered.push_back(next.reply[0]);
        after = after.subspan(next.end);
    }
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
    result_.endedAt = latest_;
    return {ExchangeStep::Do::Done};
}

}  // namespace qh
