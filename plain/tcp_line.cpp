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

namespace qh {

namespace {

// As the Qt road words a connection the server ended or reset.
constexpr const char* kRemoteClosed = "The remote host closed the connection";

std::string SocketError(int error) {
    if (error == ECONNRESET || error == EPIPE) return kRemoteClosed;
    return std::strerror(error);
}

// Waits for a non-blocking connect; the socket's error, or ETIMEDOUT.
int AwaitConnect(int fd, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        return error;
    }
}

}  // namespace

TcpLine::~TcpLine() { Close(); }

TcpLine::Connect TcpLine::Open(const LineAddress& address, std::int32_t baud, int waitMs) {
    Close();
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        return Connect::Refused;
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0)
        error = errno == EINPROGRESS ? AwaitConnect(fd, waitMs) : errno;
    ::freeaddrinfo(found);
    if (error != 0) {
        if (fd >= 0) ::close(fd);
        return error == ETIMEDOUT ? Connect::TimedOut : Connect::Refused;
    }
    // A frame is small and waited for.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    baud_ = baud;
    return Connect::Done;
}

void TcpLine::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void TcpLine::Discard() {
    std::uint8_t buffer[256];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

std::string TcpLine::Write(const std::vector<std::uint8_t>& request) {
    std::size_t done = 0;
    while (done < request.size()) {
        const ssize_t n = ::send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd_, POLLOUT, 0};
            ::poll(&out, 1, 1000);
            continue;
        }
        if (n <= 0) return n < 0 ? SocketError(errno) : "nothing was written";
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool TcpLine::ReadWaiting(std::vector<std::uint8_t>& into, bool hungUp, std::string& error) {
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
