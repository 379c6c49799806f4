#pragma once
// The few socket calls the listener's guard makes, alike on Linux and
// Winsock: a connection's socket made non-blocking, waits with a deadline
// (poll, WSAPoll), and reads and writes that never block.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

// Owns an accepted socket: shut down and closed with it.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(socket_t sock) : sock_(sock) {}
    OwnedSocket(OwnedSocket&& other) noexcept : sock_(other.sock_) { other.sock_ = INVALID_SOCKET; }
    OwnedSocket& operator=(OwnedSocket&& other) noexcept;
    ~OwnedSocket() { Close(); }
    [[nodiscard]] socket_t Get() const { return sock_; }
    void Close();

private:
    socket_t sock_ = INVALID_SOCKET;
};

enum class IoResult { Done, Again, Closed, Failed };
struct Io {
    IoResult result;
    std::size_t bytes = 0;  // moved, with Done
};
struct SocketEnd {
    std::string address;  // numeric
    int port = 0;
};

void MakeNonBlocking(socket_t sock);
// Whether `sock` became readable (or writable) within `limit`.
[[nodiscard]] bool WaitReadable(socket_t sock, std::chrono::milliseconds limit);
[[nodiscard]] bool WaitWritable(socket_t sock, std::chrono::milliseconds limit);
// Which of `socks` became readable (or closed) within `limit`, one flag each.
[[nodiscard]] std::vector<bool> WaitAnyReadable(const std::vector<socket_t>& socks, std::chrono::milliseconds limit);
// What is there now, at most `size` bytes (Again when nothing yet).
[[nodiscard]] Io ReceiveNow(socket_t sock, char* into, std::size_t size);
// What the socket takes now, at most `size` bytes.
[[nodiscard]] Io SendNow(socket_t sock, const char* from, std::size_t size);
// The sending side shut after a short answer, so that the client reads it before the close.
void ShutSending(socket_t sock);
// Discards what has arrived, at most `limit` bytes: a close with unread
// bytes resets the connection, and the client might never see the answer.
void DiscardArrived(socket_t sock, std::size_t limit);
void SetSendBuffer(socket_t sock, int bytes);
// The peer's end and this one, as cpp-httplib names them.
[[nodiscard]] SocketEnd PeerEnd(socket_t sock);
[[nodiscard]] SocketEnd LocalEnd(socket_t sock);

}  // namespace qh
