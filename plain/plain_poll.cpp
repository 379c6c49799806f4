#include "plain/plain_poll.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "engine/exchange_rules.h"
#include "engine/poll_schedule.h"
#include "plain/exit_codes.h"
#include "plain/held_line.h"
#include "process/output_text.h"
#include "engine/poll_counts.h"
#include "engine/poll_texts.h"
#include "plain/read_request.h"
#include "engine/read_texts.h"
#include "process/stop_signals.h"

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
          frame_(MeasurementFrame(request.read.address, request.read.query)),
          timeoutMs_(request.read.timeoutMs.value_or(DefaultTimeoutMs(static_cast<std::int64_t>(frame_.size()),
                                                                      MeasurementReplyLen(request.read.query.length),
                                                                      request.read.baud))),
          schedule_(request.plan, {timeoutMs_}),
          console_(::isatty(STDOUT_FILENO) != 0) {}

    RunEnd Run() {
        RunEnd end;
        PollStep step = schedule_.Start(Clock::now());
        while (step.what != PollStep::Do::Done) {
            if (step.what == PollStep::Do::Wait) {
                if (!SleepUntil(step.until, stopFd_)) break;
                step = schedule_.Woke(Clock::now());
                continue;
            }
            if (!Poll(step.deadline, end)) break;
            step = schedule_.PollEnded(Clock::now());
        }
        console_.Finish();
        return end;
    }

    const PollCounts& Counts() const { return counts_; }

private:
    // One poll, shown and counted; false when the run ends with it.
    bool Poll(std::optional<SteadyTime> deadline, RunEnd& end) {
        ExchangeOrder order = OrderFor(frame_, timeoutMs_, request_.read.retries);
        order.deadline = deadline;
        const std::int64_t sentMs = NowEpochMs();
        const ExchangeResult result = RunExchange(line_, order, stopFd_);
        if (result.stopped) return false;  // the poll in flight is dropped
        if (!result.portError.empty()) {
            end = {kExitPort, FailureWords(result, request_.read.address, 0)};
            return false;
        }
        Readings readings;
        if (result.outcome == ReplyOutcome::Answered) readings = DecodeMeasurement(result.reply, request_.read.query);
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
    int timeoutMs_;
    PollSchedule schedule_;
    Console console_;
    PollCounts counts_;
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
