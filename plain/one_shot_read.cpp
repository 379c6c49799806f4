#include "plain/one_shot_read.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>

#include "engine/one_read.h"
#include "plain/held_line.h"
#include "plain/net_line_open.h"
#include "plain/read_request.h"
#include "process/output_text.h"

namespace qh {

namespace {

using ReadEnd = Result<void, Failure>;

ReadAsk AskOf(const ReadRequest& request, bool remote) {
    return {{request.baud, request.timeoutMs, request.retries, remote, request.pauses}, request.address, request.query};
}

// A failed read tells a script on stdout too (with --json); the message is the caller's.
ReadEnd Refused(const ReadRequest& request, bool remote, const std::string& portName,
                const std::optional<ExchangeResult>& result, const Failure& failure) {
    if (const std::optional<std::string> out = ReadFailureOut(AskOf(request, remote), {portName, request.json}, result, failure))
        (void)WriteOut(stdout, *out);
    return Failed{failure};
}

// The exchange on a line already open, then `release` (the line is let go
// before anything is written), then the readings or why there are none.
template <class Release>
ReadEnd ReadOn(DescriptorLine& line, FramingKind framing, const ReadRequest& request, bool remote,
               const std::string& portName, Release release) {
    const ReadAsk ask = AskOf(request, remote);
    const ExchangeOrder order = ReadOrder(ask, std::chrono::steady_clock::now());  // the line was opened just before
    Framing framed(framing);
    const ExchangeResult result = RunExchange(line, framed, order, -1);
    release();
    const Result<std::string, Failure> report = ReadReport(ask, order, result, {portName, request.json});
    if (!report) return Refused(request, remote, portName, result, report.error());
    if (const Result<void, Failure> written = WriteOut(stdout, *report); !written) return Failed{written.error()};
    return ReadEnd{};
}

// A read over a line behind the network as the commands name it.
std::optional<ReadEnd> ReadOverNetwork(const ReadRequest& request, const Endpoint& endpoint) {
    std::optional<Result<NetLine, Failure>> opened = OpenNetworkLine(endpoint, request.baud, request.timeoutMs);
    if (!opened) return std::nullopt;
    if (!*opened) return Refused(request, true, EndpointText(endpoint), std::nullopt, opened->error());
    TcpLine& line = *(*opened)->line;
    return ReadOn(line, FramingFor(endpoint), request, true, EndpointText(endpoint), [&line] { line.Close(); });
}

}  // namespace

std::optional<Result<void, Failure>> OneShotRead(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "read") != 0) return std::nullopt;
    const std::optional<ReadRequest> request = PlainReadRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request || !request->SettledOnCommandLine()) return std::nullopt;
    if (const Endpoint* line = std::get_if<Endpoint>(&*request->port); line && IsRemote(*line))
        return ReadOverNetwork(*request, *line);
    HeldLine held;
    const std::optional<ReadEnd> opened = held.Hold(*request->port, request->baud, request->rs485);
    if (!opened) return std::nullopt;
    if (!*opened) return Refused(*request, false, PortNameText(*request->port), std::nullopt, opened->error());
    return ReadOn(held.line, FramingKind::Rtu, *request, false, held.port.name, [&held] { held.Release(); });
}

}  // namespace qh
