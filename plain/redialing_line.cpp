/*
 * Passes requests and reads to a TCP line and reports its breaks to a redial engine, whose steps
 * Follow carries out. Pending connection attempts are completed inside Sleep, so the line comes
 * back only if the caller keeps sleeping between requests.
 */
#include "plain/redialing_line.h"

#include <cerrno>
#include <poll.h>

#include "engine/limits.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The opening connection is reported to the redial engine directly, not through Connected(), so
// `restored` is not called for it. `line` is held by reference and must outlive this object.
RedialingLine::RedialingLine(TcpLine& line, Endpoint endpoint, std::function<void()> restored)
    : line_(line), endpoint_(std::move(endpoint)), restored_(std::move(restored)), redial_(kLongestConnectMs) {
    // Connected by the opening already.
    (void)redial_.Open(Clock::now());
    (void)redial_.Connected();
}

Result<void, WriteFault> RedialingLine::Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) {
    if (!line_.Connected()) return Failed{WriteFault{"not connected to " + EndpointText(endpoint_)}};
    Result<void, WriteFault> written = line_.Write(request, until, stopFd);
    // A write ended by the stop descriptor says nothing about the connection, so it is kept.
    if (!written && !written.error().stopped) Broke();
    return written;
}

LineRead RedialingLine::ReadWaiting(bool hungUp) {
    LineRead read = line_.ReadWaiting(hungUp);
    if (!read) Broke();
    return read;
}

void RedialingLine::Broke() {
    line_.Close();
    // Follow may call back here when an attempt fails at once; the chain ends with the first step
    // that does not.
    Follow(redial_.Broke(Clock::now()));
}

void RedialingLine::Connected() {
    if (redial_.Connected() && restored_) restored_();
}

void RedialingLine::Follow(const Redial::Step& step) {
    // Set before the switch: a nested Broke stores a newer time, which must not be overwritten.
    wakeAt_ = step.wakeAt;
    switch (step.what) {
    case Redial::Step::Do::Nothing: return;
    case Redial::Step::Do::GiveUp: line_.Close(); return;
    case Redial::Step::Do::Connect:
        if (!line_.Begin(*ServerOf(endpoint_), line_.Baud())) return Broke();
        if (line_.Connected()) Connected();
        return;
    }
}

bool RedialingLine::Sleep(SteadyTime until, int stopFd) {
    while (Clock::now() < until) {
        if (!line_.Connected()) Follow(redial_.Woke(Clock::now()));
        if (!WaitOnce(until, stopFd)) return false;
    }
    return true;
}

bool RedialingLine::WaitOnce(SteadyTime until, int stopFd) {
    const bool connecting = line_.PendingFd() >= 0;
    // With `until` 1000 ms away and a redial due in 200 ms, the wait is 200 ms. Once connected,
    // the stored time no longer counts.
    const SteadyTime wake = wakeAt_ && !line_.Connected() ? std::min(until, *wakeAt_) : until;
    // Connected: a server that ends the connection between polls is noticed
    // at once, so the line is tried again before the next poll.
    pollfd fds[2] = {{stopFd, POLLIN, 0},
                     {connecting ? line_.PendingFd() : line_.Fd(), static_cast<short>(connecting ? POLLOUT : POLLRDHUP), 0}};
    const timespec timeout = TimeLeft(wake);
    const int ready = ::ppoll(fds, 2, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) return true;
    // Looked at before the connection, so a stop wins when both are ready.
    if (ready > 0 && fds[0].revents != 0) return false;
    if (connecting) {
        // A pending socket turns ready on success and on failure alike; Finish tells which.
        if (ready > 0 && fds[1].revents != 0) {
            if (line_.Finish()) Connected();
            else Broke();
        }
    } else if (ready > 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        Broke();
    }
    // True means only "not stopped"; Sleep checks the time itself.
    return true;
}

}  // namespace qh
