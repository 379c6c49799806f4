#include "oneshot/plain_poll.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "oneshot/exchange_rules.h"
#include "oneshot/exit_codes.h"
#include "oneshot/held_line.h"
#include "oneshot/output_text.h"
#include "oneshot/poll_counts.h"
#include "oneshot/poll_texts.h"
#include "oneshot/read_request.h"
#include "oneshot/read_texts.h"
#include "process/stop_signals.h"
#include "protocol/frames.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowEpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The console: the status line on a terminal, one line per poll when piped.
class Console {
public:
    explicit Console(bool terminal) : terminal_(terminal) {}

    // Nothing, or why the piped lines could not be written.
    std::optional<std::string> Show(const PolledLine& poll) {
        if (!terminal_) return WriteOut(stdout, PollLineText(poll));
        tally_.Add({poll.timeMs, poll.outcome, poll.temperature, poll.humidity});
        if (!poll.temperature.empty()) temperature_ = poll.temperature;
        if (!poll.humidity.empty()) humidity_ = poll.humidity;
        // A terminal that takes no more ends nothing: the summary still goes to stderr.
        (void)WriteOut(stdout, StatusLineText(tally_.Polls(), tally_.Answered(), tally_.Lost(),
                                              OneDeviceText(temperature_, humidity_), tally_.Rate()));
        return std::nullopt;
    }

    void Finish() {
        if (terminal_ && tally_.Polls() > 0) (void)WriteOut(stdout, "\n");
    }

private:
    bool terminal_;
    PollCounts tally_;  // only what the status line shows
    std::string temperature_;
    std::string humidity_;
};

struct RunEnd {
    int code = kExitOk;
    std::string error;
};

class PollLoop {
public:
    PollLoop(const PollRequest& request, TerminalLine& line, int stopFd)
        : request_(request),
          line_(line),
          stopFd_(stopFd),
          frame_(Sealed(MeasurementQueryContent(request.read.address, kReadFunction, request.read.start,
                                                request.read.length))),
          expected_(ExpectationFor(frame_)),
          timeoutMs_(request.read.timeoutMs.value_or(DefaultTimeoutMs(static_cast<std::int64_t>(frame_.size()),
                                                                      static_cast<std::int64_t>(expected_.length),
                                                                      request.read.baud))),
          console_(::isatty(STDOUT_FILENO) != 0) {}

    RunEnd Run() {
        start_ = Clock::now();
        RunEnd end;
        while (MorePolls()) {
            ++next_;
            if (!Poll(end)) break;
            if (!MorePolls() || !SleepUntil(Due(next_), stopFd_)) break;
        }
        console_.Finish();
        return end;
    }

    const PollCounts& Counts() const { return counts_; }

private:
    Clock::time_point Due(std::int64_t poll) const {
        return start_ + std::chrono::milliseconds(request_.plan.DueMs(poll));
    }
    bool MorePolls() const { return request_.plan.MorePolls(next_); }

    // One poll, shown and counted; false when the run ends with it.
    bool Poll(RunEnd& end) {
        LineExchange exchange{{frame_.begin(), frame_.end()}, expected_, timeoutMs_, request_.read.retries, std::nullopt, stopFd_};
        // Waiting ends when the next poll is due: a reply not whole by then
        // is lost, though one that has begun still gets its end.
        if (MorePolls()) exchange.deadline = Due(next_);
        const std::int64_t sentMs = NowEpochMs();
        const LineExchangeResult result = line_.Run(exchange);
        if (result.stopped) return false;  // the poll in flight is dropped
        if (!result.portError.empty()) {
            const ExchangeEnd failed{result.outcome, result.exceptionCode, result.reply, result.attempts,
                                     result.portError};
            end = {kExitPort, FailureWords(failed, request_.read.address, 0)};
            return false;
        }
        ReadingTexts readings;
        if (result.outcome == ReplyOutcome::Answered)
            readings = DecodeReadingTexts(result.reply, request_.read.start, request_.read.length,
                                          request_.read.tempOffset, request_.read.humOffset);
        const std::string_view outcome = OutcomeName(result.outcome);
        counts_.Add({sentMs, outcome, readings.temperature, readings.humidity, readings.temperatureInvalid,
                     readings.humidityInvalid});
        const std::optional<std::string> unwritten = console_.Show(
            {sentMs, request_.read.address, outcome, readings.temperature, readings.humidity, result.roundTripMs});
        if (!unwritten) return true;
        end = {kExitFile, *unwritten};
        return false;
    }

    const PollRequest& request_;
    TerminalLine& line_;
    int stopFd_;
    Frame frame_;
    ReplyExpectation expected_;
    int timeoutMs_;
    Console console_;
    PollCounts counts_;
    Clock::time_point start_;
    std::int64_t next_ = 0;  // the number of the next poll to start
};

}  // namespace

std::optional<int> PlainPoll(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], "poll") != 0) return std::nullopt;
    const std::optional<PollRequest> request =
        PlainPollRequest(std::span(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!request) return std::nullopt;
    HeldLine held;
    if (!held.Hold(request->read.port, request->read.baud)) return std::nullopt;
    // Ctrl-C and SIGTERM end the run normally, with its summary.
    StopSignals stop;
    // A file size limit must fail the write, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);

    PollLoop loop(*request, held.line, stop.Fd());
    const RunEnd end = loop.Run();
    held.Release();
    (void)WriteOut(stderr, loop.Counts().Summary());  // best effort: nowhere else to say it
    if (end.code == kExitOk) return kExitOk;
    (void)WriteOut(stderr, "qh7421d-cli poll: " + end.error + '\n');
    return end.code;
}

}  // namespace qh
