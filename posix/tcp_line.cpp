#include "posix/tcp_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "engine/peer_backlog.h"

namespace qh {

namespace {

std::string SocketError(int error) { return DescriptorError(Descriptor::Socket, error); }

// Waits for a non-blocking connect to end either way; ETIMEDOUT when it did not.
int AwaitConnect(int fd, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        return 0;
    }
}

// What waits in the system for the peer to take (sent but not yet
// acknowledged, or not yet sent); 0 when the system does not say.
std::int64_t Queued(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

}  // namespace

TcpLine::~TcpLine() { Close(); }

TcpLine::Connect TcpLine::Open(const NetServer& server, std::int32_t baud, int waitMs) {
    if (!Begin(server, baud)) return Connect::Refused;
    if (Connected()) {
        Settle();
        return Connect::Done;
    }
    const int error = AwaitConnect(pending_, waitMs);
    if (error != 0) {
        Close();
        return error == ETIMEDOUT ? Connect::TimedOut : Connect::Refused;
    }
    if (!Finish()) return Connect::Refused;
    Settle();
    return Connect::Done;
}

bool TcpLine::Begin(const NetServer& server, std::int32_t baud) {
    Close();
    baud_ = baud;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.host.c_str(), std::to_string(server.port).c_str(), &hints, &found) != 0 || !found)
        return false;
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    const bool underWay = fd >= 0 && !connected && errno == EINPROGRESS;
    ::freeaddrinfo(found);
    if (!connected && !underWay) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    pending_ = fd;
    return !connected || Finish();
}

bool TcpLine::Finish() {
    int error = 0;
    socklen_t size = sizeof error;
    const bool asked = pending_ >= 0 && ::getsockopt(pending_, SOL_SOCKET, SO_ERROR, &error, &size) == 0;
    // Reset once made, the connection was made: its break shows at the first
    // read or write and is redialled, as one that breaks later is.
    if (!asked || (error != 0 && error != ECONNRESET && error != EPIPE)) {
        Close();
        return false;
    }
    // A frame is small and waited for.
    const int on = 1;
    ::setsockopt(pending_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = std::exchange(pending_, -1);
    OnConnected();
    return true;
}

void TcpLine::Close() {
    for (int* fd : {&fd_, &pending_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// At most one slice: under a flood the next request still goes.
void TcpLine::Discard() {
    if (fd_ < 0) return;
    std::uint8_t buffer[4096];
    for (std::int64_t taken = 0; taken < kMostReadBytes;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        taken += n;
    }
}

Result<void, WriteFault> TcpLine::Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) {
    return WireWrite(request, until, stopFd);
}

LineRead TcpLine::ReadWaiting(bool hungUp) { return WireRead(hungUp); }

// The system's queue for the peer is held to the bound the Qt road holds its
// socket's to: a peer that reads nothing fails the write at once.
Result<void, WriteFault> TcpLine::WireWrite(const std::vector<std::uint8_t>& bytes, SteadyTime until, int stopFd) {
    if (fd_ < 0) return Failed{WriteFault{"not connected"}};
    if (!FitsQueue(Queued(fd_), static_cast<std::int64_t>(bytes.size()))) return Failed{WriteFault{kPeerNotReadingText}};
    return WriteAll(fd_, Descriptor::Socket, bytes, until, stopFd);
}

LineRead TcpLine::WireRead(bool hungUp) {
    std::vector<std::uint8_t> taken;
    std::uint8_t buffer[4096];
    for (;;) {
        // One slice at a time: a flood must not hold the exchange's clock.
        if (taken.size() >= static_cast<std::size_t>(kMostReadBytes)) return taken;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            taken.insert(taken.end(), buffer, buffer + n);
            // Less than a buffer: the rest, if any, comes with the next wake.
            if (static_cast<std::size_t>(n) < sizeof buffer && !hungUp) return taken;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!hungUp) return taken;
            return Failed{"connection lost: " + SocketError(ECONNRESET)};
        }
        // The server ended the connection (0), or it failed; what came
        // before counts first, the end shows again at the next read.
        if (!taken.empty()) return taken;
        return Failed{"connection lost: " + (n == 0 ? SocketError(ECONNRESET) : SocketError(errno))};
    }
}

}  // namespace qh
