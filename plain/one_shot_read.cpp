#include "plain/one_shot_read.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "engine/exchange_rules.h"
#include "engine/read_texts.h"
#include "plain/held_line.h"
#include "plain/read_request.h"
#include "process/output_text.h"

namespace qh {

namespace {

Result<void, Failure> Fail(FailureKind kind, std::string text) { return Failed{Failure{kind, std::move(text)}}; }

}  // namespace

std::optional<Result<void, Failure>> OneShotRead(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "read") != 0) return std::nullopt;
    const std::optional<ReadRequest> request = PlainReadRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request) return std::nullopt;
    HeldLine held;
    if (!held.Hold(request->port, request->baud)) return std::nullopt;

    const Frame frame = MeasurementFrame(request->address, request->query);
    const int timeoutMs = request->timeoutMs.value_or(
        DefaultTimeoutMs(static_cast<std::int64_t>(frame.size()), MeasurementReplyLen(request->query.length), request->baud));
    const ExchangeResult result = RunExchange(held.line, OrderFor(frame, timeoutMs, request->retries), -1);
    held.Release();

    if (!result.portError.empty()) return Fail(FailureKind::Line, FailureWords(result, request->address, timeoutMs));
    if (result.outcome != ReplyOutcome::Answered) return Fail(FailureKind::NoReply, FailureWords(result, request->address, timeoutMs));

    const Readings readings = DecodeMeasurement(result.reply, request->query);
    const std::optional<std::string> unwritten =
        WriteOut(stdout, request->json ? ReadJson({request->address, held.port.name, request->baud}, readings,
                                                  result.roundTripMs.value_or(0))
                                       : ReadLine(readings));
    if (unwritten) return Fail(FailureKind::Output, *unwritten);
    return Result<void, Failure>{};
}

}  // namespace qh
