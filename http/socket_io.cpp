/*
 * Gives Winsock and POSIX sockets one set of calls. ReceiveNow and SendNow make a single attempt
 * and sort its end into an IoResult; on Again, which needs a socket made non-blocking first, the
 * caller waits with WaitReadable or WaitWritable and tries once more. OwnedSocket closes what it
 * holds, while the free functions only borrow the handle.
 */
#include "http/socket_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qh {

namespace {

#ifdef _WIN32
using PollEntry = WSAPOLLFD;
int PollMany(PollEntry* entries, std::size_t count, int ms) { return WSAPoll(entries, static_cast<ULONG>(count), ms); }
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
constexpr int kNoSignal = 0;
#else
using PollEntry = pollfd;
int PollMany(PollEntry* entries, std::size_t count, int ms) {
    for (;;) {
        const int ready = poll(entries, count, ms);
        // A signal that interrupts poll is neither a timeout nor an error, so the wait starts
        // again.
        if (ready >= 0 || errno != EINTR) return ready;
    }
}
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
// Without this flag, sending to a peer that has closed raises SIGPIPE, which by default ends the
// process.
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

int Milliseconds(std::chrono::milliseconds limit) {
    // poll takes a negative time as "for ever", so a limit already past becomes 0, a look without
    // waiting. The upper bound, about 12 days, keeps the value within an int.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 1 << 30));
}

bool Wait(socket_t sock, short events, std::chrono::milliseconds limit) {
    PollEntry entry{};
    entry.fd = sock;
    entry.events = events;
    // An error or hang-up on the socket counts as ready too; the next call on it tells which.
    return PollMany(&entry, 1, Milliseconds(limit)) > 0;
}

SocketEnd EndOf(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    // The numeric flags keep this from asking a name server, which could block.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return {host, std::atoi(port)};
}

}  // namespace

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
        // The socket held so far is closed before the other is taken over; the test above keeps
        // self-assignment from closing the one to be kept.
        Close();
        sock_ = other.sock_;
        other.sock_ = INVALID_SOCKET;
    }
    return *this;
}

void OwnedSocket::Close() {
    if (sock_ == INVALID_SOCKET) return;
#ifdef _WIN32
    shutdown(sock_, SD_BOTH);
    closesocket(sock_);
#else
    shutdown(sock_, SHUT_RDWR);
    close(sock_);
#endif
    // Makes a second Close do nothing, as the system may have given the same number to another
    // socket by then.
    sock_ = INVALID_SOCKET;
}

void MakeNonBlocking(socket_t sock) {
#ifdef _WIN32
    u_long on = 1;
    ioctlsocket(sock, FIONBIO, &on);
#else
    // The flags already set are read first and kept.
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL, 0) | O_NONBLOCK);
#endif
}

bool WaitReadable(socket_t sock, std::chrono::milliseconds limit) { return Wait(sock, POLLIN, limit); }
bool WaitWritable(socket_t sock, std::chrono::milliseconds limit) { return Wait(sock, POLLOUT, limit); }

// The answer has one entry per socket in the order given; after a timeout or an error all are
// false.
std::vector<bool> WaitAnyReadable(const std::vector<socket_t>& socks, std::chrono::milliseconds limit) {
    std::vector<PollEntry> entries(socks.size());
    for (std::size_t i = 0; i < socks.size(); ++i) {
        entries[i].fd = socks[i];
        entries[i].events = POLLIN;
    }
    std::vector<bool> ready(socks.size(), false);
    if (PollMany(entries.data(), entries.size(), Milliseconds(limit)) <= 0) return ready;
    for (std::size_t i = 0; i < socks.size(); ++i) ready[i] = entries[i].revents != 0;
    return ready;
}

// `size` must be above 0: recv returns 0 for an empty buffer as well, which would read as the
// peer's end.
Io ReceiveNow(socket_t sock, char* into, std::size_t size) {
    const auto n = recv(sock, into, static_cast<int>(size), 0);
    if (n > 0) return {IoResult::Done, static_cast<std::size_t>(n)};
    if (n == 0) return {IoResult::Closed};
    return {WouldBlock() ? IoResult::Again : IoResult::Failed};
}

Io SendNow(socket_t sock, const char* from, std::size_t size) {
    const auto n = send(sock, from, static_cast<int>(size), kNoSignal);
    // May be fewer bytes than asked for; the caller sends the rest.
    if (n >= 0) return {IoResult::Done, static_cast<std::size_t>(n)};
    return {WouldBlock() ? IoResult::Again : IoResult::Failed};
}

void ShutSending(socket_t sock) {
#ifdef _WIN32
    shutdown(sock, SD_SEND);
#else
    shutdown(sock, SHUT_WR);
#endif
}

void DiscardArrived(socket_t sock, std::size_t limit) {
    char buffer[4096];
    while (limit > 0) {
        // The smaller of the two keeps the total within the limit: 5000 allows 4096 bytes, then at
        // most 904. It also keeps the subtraction below from wrapping round.
        const Io got = ReceiveNow(sock, buffer, std::min(limit, sizeof buffer));
        if (got.result != IoResult::Done) return;
        limit -= got.bytes;
    }
}

void SetSendBuffer(socket_t sock, int bytes) {
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

SocketEnd PeerEnd(socket_t sock) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return EndOf(address, length);
}

SocketEnd LocalEnd(socket_t sock) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return EndOf(address, length);
}

}  // namespace qh
