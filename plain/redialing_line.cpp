#include "plain/redialing_line.h"

#include <cerrno>
#include <poll.h>

#include "engine/limits.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

RedialingLine::RedialingLine(TcpLine& line, LineAddress address, std::function<void()> restored)
    : line_(line), address_(std::move(address)), restored_(std::move(restored)) {}

std::string RedialingLine::Write(const std::vector<std::uint8_t>& request) {
    if (!line_.Connected()) return "not connected to " + address_.Text();
    std::string failure = line_.Write(request);
    if (!failure.empty()) Broke();
    return failure;
}

bool RedialingLine::ReadWaiting(std::vector<std::uint8_t>& into, bool hungUp, std::string& error) {
    if (line_.ReadWaiting(into, hungUp, error)) return true;
    Broke();
    return false;
}

void RedialingLine::Broke() {
    line_.Close();
    redialAt_ = Clock::now() + std::chrono::milliseconds(backoff_.NextMs());
}

void RedialingLine::Connected() {
    backoff_.Connected();
    if (restored_) restored_();
}

bool RedialingLine::Sleep(SteadyTime until, int stopFd) {
    while (Clock::now() < until) {
        if (!line_.Connected() && line_.PendingFd() < 0 && Clock::now() >= redialAt_) {
            if (!line_.Begin(address_, line_.Baud())) {
                Broke();
                continue;
            }
            if (line_.Connected()) {
                Connected();
                continue;
            }
            // No connect waits longer, as on the commands' line.
            connectUntil_ = Clock::now() + std::chrono::milliseconds(kLongestConnectMs);
        }
        if (!WaitOnce(until, stopFd)) return false;
    }
    return true;
}

bool RedialingLine::WaitOnce(SteadyTime until, int stopFd) {
    const bool connecting = line_.PendingFd() >= 0;
    SteadyTime wake = until;
    if (connecting) wake = std::min(wake, connectUntil_);
    else if (!line_.Connected()) wake = std::min(wake, redialAt_);
    // Connected: a server that ends the connection between polls is noticed
    // at once, so the line is tried again before the next poll.
    pollfd fds[2] = {{stopFd, POLLIN, 0},
                     {connecting ? line_.PendingFd() : line_.Fd(), static_cast<short>(connecting ? POLLOUT : POLLRDHUP), 0}};
    const timespec timeout = TimeLeft(wake);
    const int ready = ::ppoll(fds, 2, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) return true;
    if (ready > 0 && fds[0].revents != 0) return false;
    if (connecting) {
        if (ready > 0 && fds[1].revents != 0) {
            if (line_.Finish()) Connected();
            else Broke();
        } else if (Clock::now() >= connectUntil_) {
            Broke();
        }
    } else if (ready > 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        Broke();
    }
    return true;
}

}  // namespace qh
