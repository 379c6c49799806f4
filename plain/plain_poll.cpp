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
#include "engine/poll_engine.h"
#include "plain/held_line.h"
#include "plain/poll_console.h"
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
    if (::isatty(STDOUT_FILENO) != 0) return std::make_unique<StatusLine>(stdout);
    return std::make_unique<PollLines>(stdout);
}

// The poll engine's steps carried out with poll() on the held line, until
// the end or the stop descriptor.
void Drive(PollEngine& engine, DescriptorLine& line, int stopFd) {
    PollStep step = engine.Start(Clock::now());
    while (step.what != PollStep::Do::Done) {
        if (step.what == PollStep::Do::Wait) {
            if (!SleepUntil(step.until, stopFd)) return;
            step = engine.Woke(Clock::now());
            continue;
        }
        const std::int64_t sentMs = NowEpochMs();
        const ExchangeResult result = RunExchange(line, engine.Order(step), stopFd);
        if (result.stopped) return;  // the poll in flight is dropped
        step = engine.PollEnded(sentMs, result, Clock::now());
    }
}

}  // namespace

std::optional<RunResult> PlainPoll(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "poll") != 0) return std::nullopt;
    const std::optional<PollRequest> request =
        PlainPollRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request || !request->read.SettledOnCommandLine()) return std::nullopt;
    HeldLine held;
    if (!held.Hold(request->read.port, request->read.baud)) return std::nullopt;
    // Ctrl-C and SIGTERM end the run normally, with its summary.
    StopSignals stop;
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);

    BusTally tally;
    const std::unique_ptr<PollSink> console = Console();
    const ReadRequest& read = request->read;
    PollEngine engine({read.baud, read.timeoutMs, read.retries, false}, {{read.address, {}, read.query}},
                      request->plan, {&tally, console.get()});
    Drive(engine, held.line, stop.Fd());
    const RunResult end = engine.Finish();
    held.Release();
    (void)WriteOut(stderr, tally.Summary());  // best effort: nowhere else to say it
    return end;
}

}  // namespace qh
