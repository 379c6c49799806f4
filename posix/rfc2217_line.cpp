#include "posix/rfc2217_line.h"

#include <chrono>
#include <poll.h>

#include "engine/limits.h"
#include "engine/peer_backlog.h"

namespace qh {

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The session's own bytes are small and never wait long: a peer that reads
// nothing has them dropped (its queue is full), not waited for.
SteadyTime AnswerUntil() { return std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs); }

}  // namespace

// A new connection is a new Telnet session.
void Rfc2217Line::OnConnected() {
    (void)WireWrite(Bytes(codec_.Restart(static_cast<std::uint32_t>(Baud()))), AnswerUntil(), -1);
}

// The server answers once it has set the port; a break ends the wait too.
void Rfc2217Line::Settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRateConfirmMs);
    while (Connected() && codec_.ConfirmedBaud() != static_cast<std::uint32_t>(Baud())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd in{Fd(), POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        if (!Take((in.revents & (POLLHUP | POLLERR)) != 0)) return;
    }
}

// What waits is read through the codec, so a command cut by the discard
// still parses; its data is dropped.
void Rfc2217Line::Discard() {
    if (!Connected()) return;
    (void)Take(false);
}

Result<void, WriteFault> Rfc2217Line::Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) {
    const std::string escaped = TelnetCodec::Escape(std::string(request.begin(), request.end()));
    return WireWrite(Bytes(escaped), until, stopFd);
}

LineRead Rfc2217Line::ReadWaiting(bool hungUp) { return Take(hungUp); }

LineRead Rfc2217Line::Take(bool hungUp) {
    const LineRead wire = WireRead(hungUp);
    if (!wire) return wire;
    const TelnetCodec::Taken taken = codec_.Take(std::string(wire->begin(), wire->end()));
    // Dropped when the peer reads nothing; a broken line shows at the next read.
    if (!taken.replies.empty()) (void)WireWrite(Bytes(taken.replies), AnswerUntil(), -1);
    return std::vector<std::uint8_t>(taken.data.begin(), taken.data.end());
}

}  // namespace qh
