/*
 * Carries out a plain `read` command as one exchange on a local serial line and prints the
 * readings as a line or as JSON. The arguments become a request, the request a sealed query frame,
 * and the reply the texts for stdout; failures go to stderr with an exit code of their own. Until
 * the line is held nothing has been sent or printed, and each way out up to there returns nullopt;
 * from then on the result is an exit code.
 */
#include "oneshot/one_shot_read.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "oneshot/exchange_rules.h"
#include "oneshot/exit_codes.h"
#include "oneshot/held_line.h"
#include "oneshot/output_text.h"
#include "oneshot/read_request.h"
#include "oneshot/read_texts.h"
#include "protocol/frames.h"

namespace qh {

namespace {

int Fail(int code, const std::string& message) {
    WriteOut(stderr, "qh7421d-cli read: " + message + '\n');  // best effort: nowhere else to say it
    return code;
}

}  // namespace

std::optional<int> OneShotRead(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "read") != 0) return std::nullopt;
    const std::optional<ReadRequest> request = PlainReadRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request) return std::nullopt;
    HeldLine held;
    if (!held.Hold(request->port, request->baud)) return std::nullopt;

    const Frame frame = Sealed(MeasurementQueryContent(request->address, kReadFunction, request->start, request->length));
    const ReplyExpectation expected = ExpectationFor(frame);
    const int timeoutMs = request->timeoutMs.value_or(
        DefaultTimeoutMs(static_cast<std::int64_t>(frame.size()), static_cast<std::int64_t>(expected.length), request->baud));
    const LineExchangeResult result = held.line.Run({{frame.begin(), frame.end()}, expected, timeoutMs, request->retries, std::nullopt, -1});
    // Released before anything is printed, so a slow reader of stdout does not keep the port
    // locked; held.port stays filled for the JSON.
    held.Release();

    const ExchangeEnd end{result.outcome, result.exceptionCode, result.reply, result.attempts, result.portError};
    // Tested before the outcome, which can still hold its initial Timeout when the request could
    // not even be sent.
    if (!result.portError.empty()) return Fail(kExitPort, FailureWords(end, request->address, timeoutMs));
    if (result.outcome != ReplyOutcome::Answered) return Fail(kExitNoReply, FailureWords(end, request->address, timeoutMs));

    const ReadingTexts readings =
        DecodeReadingTexts(result.reply, request->start, request->length, request->tempOffset, request->humOffset);
    const std::optional<std::string> unwritten =
        WriteOut(stdout, request->json ? ReadJson({request->address, held.port.name, request->baud}, readings,
                                                  result.roundTripMs.value_or(0))
                                       : ReadLine(readings));
    return unwritten ? Fail(kExitFile, *unwritten) : kExitOk;
}

}  // namespace qh
