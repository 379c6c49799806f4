#pragma once
// How a connection's bytes are read and written once it is accepted: on its
// socket as they are (SocketChannel), or through TLS over it
// (http/tls_channel.h). No call ever blocks: Again means the socket must be
// readable first, and the guard waits for that under its deadline.

#include <cstddef>
#include <functional>
#include <memory>

#include "http/socket_io.h"

namespace qh {

class Channel {
public:
    virtual ~Channel() = default;
    // What comes before the first request (TLS's handshake), carried on as
    // far as the bytes that have come allow: Done once over.
    [[nodiscard]] virtual IoResult Open() = 0;
    [[nodiscard]] virtual bool Opened() const = 0;
    [[nodiscard]] virtual Io Receive(char* into, std::size_t size) = 0;
    [[nodiscard]] virtual Io Send(const char* from, std::size_t size) = 0;
    // Bytes taken off the socket already and not given out yet: no poll shows them.
    [[nodiscard]] virtual bool Buffered() const = 0;
};

// Makes each accepted connection's channel.
using ChannelMaker = std::function<std::unique_ptr<Channel>(socket_t)>;

class SocketChannel final : public Channel {
public:
    explicit SocketChannel(socket_t sock) : sock_(sock) {}
    IoResult Open() override { return IoResult::Done; }
    bool Opened() const override { return true; }
    Io Receive(char* into, std::size_t size) override { return ReceiveNow(sock_, into, size); }
    Io Send(const char* from, std::size_t size) override { return SendNow(sock_, from, size); }
    bool Buffered() const override { return false; }

private:
    socket_t sock_;
};

}  // namespace qh
