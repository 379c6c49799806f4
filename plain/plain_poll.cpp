#include "plain/plain_poll.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "engine/bus_tally.h"
#include "engine/poll_delivery.h"
#include "engine/poll_engine.h"
#include "plain/held_line.h"
#include "plain/net_line_open.h"
#include "plain/redialing_line.h"
#include "console/poll_console.h"
#include "plain/read_request.h"
#include "process/output_text.h"
#include "process/stop_signals.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowEpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<PollSink> Console() {
    if (IsTerminal(stdout)) return std::make_unique<StatusLine>(stdout);
    return std::make_unique<PollLines>(stdout);
}

// The poll engine's steps carried out with poll() on the line, until
// the end or the stop descriptor.
void Drive(PollEngine& engine, PollDelivery& delivery, DescriptorLine& line, Framing& framing, int stopFd) {
    PollStep step = engine.Start(Clock::now());
    while (step.what != PollStep::Do::Done) {
        if (step.what == PollStep::Do::Wait) {
            if (!line.Sleep(step.until, stopFd)) return;
            step = engine.Woke(Clock::now());
            continue;
        }
        // The request goes out once the line's pauses allow.
        const std::int64_t sentMs = NowEpochMs() + step.HoldMs(Clock::now());
        const ExchangeResult result = RunExchange(line, framing, engine.Order(step), stopFd);
        if (result.stopped) return;  // the poll in flight is dropped
        step = delivery.PollEnded(sentMs, result, Clock::now());
    }
}

// The run's engine, told that its line was opened just now.
PollEngine OpenedEngine(const PollRequest& request, bool remote) {
    const ReadRequest& read = request.read;
    PollEngine engine({read.baud, read.timeoutMs, read.retries, remote, read.pauses}, {{read.address, {}, read.query}},
                      request.plan);
    engine.LineOpened(Clock::now());
    return engine;
}

// The run on a line already open, its outputs the tally and the console.
RunResult Run(PollEngine& engine, DescriptorLine& line, FramingKind framing, BusTally& tally) {
    // Ctrl-C and SIGTERM end the run normally, with its summary.
    StopSignals stop;
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::unique_ptr<PollSink> console = Console();
    PollDelivery delivery(engine, {&tally, console.get()});
    Framing framed(framing);
    Drive(engine, delivery, line, framed, stop.Fd());
    return delivery.Finish();
}

// A poll over tcp:// or rfc2217:// as the commands name it; a broken
// connection costs only the polls until it is back, and the summary counts
// the reconnects.
std::optional<RunResult> PollOverNetwork(const PollRequest& request, const Endpoint& endpoint) {
    std::optional<Result<NetLine, Failure>> opened = OpenNetworkLine(endpoint, request.read.baud, request.read.timeoutMs);
    if (!opened) return std::nullopt;
    if (!*opened) return RunResult(Failed{opened->error()});
    TcpLine& tcp = *(*opened)->line;
    BusTally tally;
    tally.TrackReconnects();
    PollEngine engine = OpenedEngine(request, true);
    RedialingLine line(tcp, endpoint, [&tally, &engine] {
        tally.CountReconnect();
        engine.LineOpened(Clock::now());  // the settle time again
    });
    const RunResult end = Run(engine, line, FramingFor(endpoint), tally);
    tcp.Close();
    (void)WriteOut(stderr, tally.Summary());  // best effort: nowhere else to say it
    return SilentRunEnd(tally, end);
}

}  // namespace

std::optional<RunResult> PlainPoll(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "poll") != 0) return std::nullopt;
    const std::optional<PollRequest> request =
        PlainPollRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request || !request->read.SettledOnCommandLine()) return std::nullopt;
    const ReadRequest& read = request->read;
    if (const Endpoint* line = std::get_if<Endpoint>(&*read.port); line && IsRemote(*line))
        return PollOverNetwork(*request, *line);
    HeldLine held;
    const std::optional<Result<void, Failure>> opened = held.Hold(*read.port, read.baud, read.rs485);
    if (!opened) return std::nullopt;
    if (!*opened) return RunResult(Failed{opened->error()});
    BusTally tally;
    PollEngine engine = OpenedEngine(*request, false);
    const RunResult end = Run(engine, held.line, FramingKind::Rtu, tally);
    held.Release();
    (void)WriteOut(stderr, tally.Summary());  // best effort: nowhere else to say it
    return SilentRunEnd(tally, end);
}

}  // namespace qh
