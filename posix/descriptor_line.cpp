#include "posix/descriptor_line.h"

#include <cerrno>
#include <poll.h>

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

struct Woken {
    bool stopped = false;
    bool lineFailed = false;  // hung up or in error
};

// Waits until `until` for the stop descriptor and, when `lineFd` is not -1,
// for the line.
Woken WaitFor(SteadyTime until, int lineFd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {lineFd, POLLIN, 0}};
        const timespec timeout = TimeLeft(until);
        const int ready = ::ppoll(fds, 2, &timeout, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        return {fds[0].revents != 0, (fds[1].revents & (POLLHUP | POLLERR)) != 0};
    }
}

}  // namespace

timespec TimeLeft(SteadyTime until) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (left <= 0) return {0, 0};
    return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

bool SleepUntil(SteadyTime until, int stopFd) {
    while (Clock::now() < until)
        if (WaitFor(until, -1, stopFd).stopped) return false;
    return true;
}

bool DescriptorLine::Sleep(SteadyTime until, int stopFd) { return SleepUntil(until, stopFd); }

ExchangeResult RunExchange(DescriptorLine& line, Framing& framing, ExchangeOrder order, int stopFd) {
    ExchangeEngine engine(std::move(order), line.Baud(), line.Paced(), framing);
    ExchangeStep step = engine.Start();
    while (step.what != ExchangeStep::Do::Done) {
        if (step.what == ExchangeStep::Do::Send) {
            if (step.dropFirst) line.Discard();
            const SteadyTime at = Clock::now();
            const Result<void, WriteFault> written = line.Write(engine.Request(), engine.SendUntil(at), stopFd);
            if (written) step = engine.Sent(at);
            else step = written.error().stopped ? engine.Stop() : engine.SendFailed(written.error().why);
            continue;
        }
        const Woken woken = WaitFor(step.until, step.wakeOnInput ? line.Fd() : -1, stopFd);
        if (woken.stopped) {
            step = engine.Stop();
            continue;
        }
        const LineRead arrived = line.ReadWaiting(woken.lineFailed);
        step = arrived ? engine.Woke(*arrived, Clock::now()) : engine.LineFailed(arrived.error());
    }
    return engine.TakeResult();
}

}  // namespace qh
