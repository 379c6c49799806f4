#include "plain/one_shot_read.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "engine/exchange_rules.h"
#include "engine/read_texts.h"
#include "plain/exit_codes.h"
#include "plain/held_line.h"
#include "plain/read_request.h"
#include "process/output_text.h"

namespace qh {

namespace {

int Fail(int code, const std::string& message) {
    (void)WriteOut(stderr, "qh7421d-cli read: " + message + '\n');  // best effort: nowhere else to say it
    return code;
}

}  // namespace

std::optional<int> OneShotRead(int argc, const char* const* argv) {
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

    if (!result.portError.empty()) return Fail(kExitPort, FailureWords(result, request->address, timeoutMs));
    if (result.outcome != ReplyOutcome::Answered) return Fail(kExitNoReply, FailureWords(result, request->address, timeoutMs));

    const Readings readings = DecodeMeasurement(result.reply, request->query);
    const std::optional<std::string> unwritten =
        WriteOut(stdout, request->json ? ReadJson({request->address, held.port.name, request->baud}, readings,
                                                  result.roundTripMs.value_or(0))
                                       : ReadLine(readings));
    return unwritten ? Fail(kExitFile, *unwritten) : kExitOk;
}

}  // namespace qh
