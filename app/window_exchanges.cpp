#include "app/window_exchanges.h"

#include <algorithm>
#include <chrono>

#include "protocol/reply_validation.h"

namespace qh {

namespace {

MeasurementOptions OptionsOf(const std::array<std::uint8_t, 8>& request, const std::string& tAdj,
                             const std::string& hAdj) {
    MeasurementOptions options;
    options.start = request[3];
    options.length = request[5];
    options.tempOffset = tAdj;
    options.humOffset = hAdj;
    return options;
}

}  // namespace

std::optional<PollRecord> WindowExchanges::Sent(std::span<const std::uint8_t> frame, std::int64_t timeMs,
                                                SteadyTime at) {
    std::optional<PollRecord> unanswered;
    if (pending_) {
        ExchangeResult nothing;  // a timeout: no bytes, no round trip
        unanswered = RecordOf(pending_->timeMs, pending_->request[0], std::string(), nothing,
                              OptionsOf(pending_->request, "0", "0"));
        pending_.reset();
    }
    if (frame.size() != 8) return unanswered;
    Pending next;
    std::copy(frame.begin(), frame.end(), next.request.begin());
    if (ExpectationFor(std::span<const std::uint8_t, 8>(next.request)).kind != RequestKind::Measurement)
        return unanswered;
    next.timeMs = timeMs;
    next.at = at;
    pending_ = next;
    return unanswered;
}

std::optional<PollRecord> WindowExchanges::SendRefused() {
    if (!pending_) return std::nullopt;
    ExchangeResult refused;
    refused.outcome = ReplyOutcome::PortError;
    const PollRecord record =
        RecordOf(pending_->timeMs, pending_->request[0], std::string(), refused, OptionsOf(pending_->request, "0", "0"));
    pending_.reset();
    return record;
}

std::optional<PollRecord> WindowExchanges::Received(std::span<const std::uint8_t> bytes, SteadyTime at,
                                                    const std::string& tAdj, const std::string& hAdj) {
    if (!pending_) return std::nullopt;
    const Pending request = *pending_;
    pending_.reset();
    const ReplyExpectation expected = ExpectationFor(std::span<const std::uint8_t, 8>(request.request));
    const ReplyCheck check = ValidateReply(expected, bytes);
    ExchangeResult result;
    result.outcome = check.outcome;
    result.exceptionCode = check.exceptionCode;
    result.reply.assign(bytes.begin(), bytes.end());
    result.roundTripMs = std::chrono::duration<double, std::milli>(at - request.at).count();
    result.attempts = 1;
    return RecordOf(request.timeMs, request.request[0], std::string(), result, OptionsOf(request.request, tAdj, hAdj));
}

}  // namespace qh
