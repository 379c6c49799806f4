#pragma once
// A connection's bytes through TLS (OpenSSL) on its non-blocking socket: the
// handshake is carried on as its bytes come, so that the guard holds it
// under the deadline of the whole head, as it holds a plain head.

#include <openssl/ssl.h>

#include "http/channel.h"

namespace qh {

class TlsChannel final : public Channel {
public:
    // `ctx`: the listener's context, whose client-hello callback picks the one in force.
    TlsChannel(SSL_CTX* ctx, socket_t sock);
    ~TlsChannel() override;  // a close_notify after a clean exchange, then the SSL freed
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    IoResult Open() override;
    bool Opened() const override { return opened_; }
    Io Receive(char* into, std::size_t size) override;
    Io Send(const char* from, std::size_t size) override;
    bool Buffered() const override;

private:
    // What a call that returned `ret` means: Again while it waits for bytes.
    IoResult Outcome(int ret);

    SSL* ssl_;
    bool opened_ = false;
    bool broken_ = false;  // a fatal error or the peer's close: no close_notify then
};

}  // namespace qh
