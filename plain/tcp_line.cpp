/*
 * Runs a TCP connection over non-blocking sockets. Begin starts a connect and holds its descriptor
 * in pending_; Finish checks the outcome and moves the descriptor to fd_, which reading and
 * writing use. Open wraps both with a bounded wait and calls Settle, whereas a caller using Begin
 * must wait for pending_ to become writable and then call Finish itself. Failure in either step
 * leaves both descriptors at -1.
 */
#include "plain/tcp_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace qh {

namespace {

// As the Qt road words a connection the server ended or reset.
constexpr const char* kRemoteClosed = "The remote host closed the connection";

std::string SocketError(int error) {
    if (error == ECONNRESET || error == EPIPE) return kRemoteClosed;
    return std::strerror(error);
}

// Waits for a non-blocking connect to end either way; ETIMEDOUT when it did not.
int AwaitConnect(int fd, int waitMs) {
    // The deadline is fixed once, so waits restarted after a signal do not add up to more than
    // waitMs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Truncated to whole milliseconds: 0.6 ms left counts as 0 and times out.
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        // Only says that the attempt ended, perhaps in failure; Finish finds out which.
        return 0;
    }
}

}  // namespace

TcpLine::~TcpLine() { Close(); }

TcpLine::Connect TcpLine::Open(const LineAddress& address, std::int32_t baud, int waitMs) {
    if (!Begin(address, baud)) return Connect::Refused;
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

bool TcpLine::Begin(const LineAddress& address, std::int32_t baud) {
    Close();
    baud_ = baud;
    addrinfo hints{};
    // Numeric host and port only, so no name lookup can block the caller.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        return false;
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    // errno must be read before freeaddrinfo or any other call can change it.
    const bool underWay = fd >= 0 && !connected && errno == EINPROGRESS;
    ::freeaddrinfo(found);
    if (!connected && !underWay) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    pending_ = fd;
    // An immediate connection also passes through Finish, so options and OnConnected are handled
    // in one place. True may still mean that the connect is pending.
    return !connected || Finish();
}

bool TcpLine::Finish() {
    int error = 0;
    socklen_t size = sizeof error;
    // A socket turns writable after a failed connect too; SO_ERROR holds the real result.
    if (pending_ < 0 || ::getsockopt(pending_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Close();
        return false;
    }
    // A frame is small and waited for.
    const int on = 1;
    ::setsockopt(pending_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Ownership moves in one step, so Close never finds the same descriptor in both fields and
    // closes it twice.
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

void TcpLine::Discard() {
    if (fd_ < 0) return;
    std::uint8_t buffer[256];
    // Stops when nothing is waiting, at the end of the connection or on an error; the latter two
    // are left for the next read to report.
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

std::string TcpLine::Write(const std::vector<std::uint8_t>& request) { return WireWrite(request); }

bool TcpLine::ReadWaiting(std::vector<std::uint8_t>& into, bool hungUp, std::string& error) {
    return WireRead(into, hungUp, error);
}

std::string TcpLine::WireWrite(const std::vector<std::uint8_t>& request) {
    if (fd_ < 0) return "not connected";
    std::size_t done = 0;
    while (done < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process by default.
        const ssize_t n = ::send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd_, POLLOUT, 0};
            ::poll(&out, 1, 1000);
            continue;
        }
        if (n <= 0) return n < 0 ? SocketError(errno) : "nothing was written";
        // A send may take part of the request: 3 of 8 bytes leaves the next one to start at byte
        // 3.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool TcpLine::WireRead(std::vector<std::uint8_t>& into, bool hungUp, std::string& error) {
    const std::size_t before = into.size();
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An empty socket is normal unless the caller's poll saw a hang-up; then nothing more
            // will come.
            if (!hungUp) return true;
            error = "connection lost: " + std::string(kRemoteClosed);
            return false;
        }
        // The server ended the connection (0), or it failed; what came
        // before counts first, the end shows again at the next read.
        if (into.size() > before) return true;
        error = "connection lost: " + (n == 0 ? std::string(kRemoteClosed) : SocketError(errno));
        return false;
    }
}

}  // namespace qh
