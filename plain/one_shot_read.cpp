#include "plain/one_shot_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "engine/poll_engine.h"
#include "engine/read_texts.h"
#include "plain/held_line.h"
#include "plain/read_request.h"
#include "plain/net_line_open.h"
#include "process/output_text.h"
#include "protocol/port_names.h"

namespace qh {

namespace {

using ReadEnd = Result<void, Failure>;

ReadEnd Fail(FailureKind kind, std::string text) { return Failed{Failure{kind, std::move(text)}}; }

// The exchange on a line already open, then `release` (the line is let go
// before anything is written), then the readings or why there are none.
template <class Release>
ReadEnd ReadOn(DescriptorLine& line, const ReadRequest& request, bool remote, std::string_view portName,
               Release release) {
    const Frame frame = MeasurementFrame(request.address, request.query);
    const PollLine poll{request.baud, request.timeoutMs, request.retries, remote};
    const int timeoutMs = AttemptTimeoutMs(poll, frame);
    const ExchangeResult result = RunExchange(line, OrderFor(frame, timeoutMs, request.retries), -1);
    release();

    if (!result.portError.empty()) return Fail(FailureKind::Line, FailureWords(result, request.address, timeoutMs));
    if (result.outcome != ReplyOutcome::Answered)
        return Fail(FailureKind::NoReply, FailureWords(result, request.address, timeoutMs));
    const Readings readings = DecodeMeasurement(result.reply, request.query);
    const Result<void, Failure> written =
        WriteOut(stdout, request.json ? ReadJson({request.address, portName, request.baud}, readings,
                                                 result.roundTripMs.value_or(0))
                                      : ReadLine(readings));
    if (!written) return Failed{written.error()};
    return ReadEnd{};
}

// A read over tcp:// or rfc2217:// as the commands name it.
std::optional<ReadEnd> ReadOverNetwork(const ReadRequest& request) {
    std::optional<Result<NetLine, Failure>> opened = OpenNetworkLine(request);
    if (!opened) return std::nullopt;
    if (!*opened) return ReadEnd(Failed{opened->error()});
    TcpLine& line = *(*opened)->line;
    return ReadOn(line, request, true, request.port, [&line] { line.Close(); });
}

}  // namespace

std::optional<Result<void, Failure>> OneShotRead(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "read") != 0) return std::nullopt;
    const std::optional<ReadRequest> request = PlainReadRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request || !request->SettledOnCommandLine()) return std::nullopt;
    if (HasUrlScheme(request->port)) return ReadOverNetwork(*request);
    HeldLine held;
    if (!held.Hold(request->port, request->baud)) return std::nullopt;
    return ReadOn(held.line, *request, false, held.port.name, [&held] { held.Release(); });
}

}  // namespace qh
