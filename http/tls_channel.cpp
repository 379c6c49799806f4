#include "http/tls_channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/socket.h>

namespace qh {

TlsChannel::TlsChannel(SSL_CTX* ctx, socket_t sock) : ssl_(SSL_new(ctx)) {
    if (!ssl_ || SSL_set_fd(ssl_, sock) != 1) {
        broken_ = true;
        return;
    }
    // A write that waits is tried again with the same bytes, maybe from another place.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_accept_state(ssl_);
    // cpp-httplib writes an answer's head and body apart, each a record: with
    // Nagle the body waited for the client's delayed ACK (40 ms a scrape).
    const int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

TlsChannel::~TlsChannel() {
    if (!ssl_) return;
    if (opened_ && !broken_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);  // sent as far as the socket takes it now; the peer's is not awaited
    }
    SSL_free(ssl_);
    ERR_clear_error();
}

IoResult TlsChannel::Outcome(int ret) {
    switch (SSL_get_error(ssl_, ret)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return IoResult::Again;
    case SSL_ERROR_ZERO_RETURN: broken_ = true; return IoResult::Closed;
    case SSL_ERROR_SYSCALL:
        broken_ = true;
        return ERR_peek_error() == 0 ? IoResult::Closed : IoResult::Failed;
    default: broken_ = true; return IoResult::Failed;
    }
}

IoResult TlsChannel::Open() {
    if (opened_) return IoResult::Done;
    if (broken_) return IoResult::Failed;
    ERR_clear_error();  // the thread's queue: SSL_get_error reads it
    const int ret = SSL_accept(ssl_);
    if (ret == 1) {
        opened_ = true;
        return IoResult::Done;
    }
    return Outcome(ret);
}

Io TlsChannel::Receive(char* into, std::size_t size) {
    if (!opened_ || broken_) return {IoResult::Failed};
    ERR_clear_error();
    std::size_t got = 0;
    const int ret = SSL_read_ex(ssl_, into, size, &got);
    if (ret == 1) return {IoResult::Done, got};
    return {Outcome(ret)};
}

Io TlsChannel::Send(const char* from, std::size_t size) {
    if (!opened_ || broken_) return {IoResult::Failed};
    ERR_clear_error();
    std::size_t sent = 0;
    const int ret = SSL_write_ex(ssl_, from, size, &sent);
    if (ret == 1) return {IoResult::Done, sent};
    return {Outcome(ret)};
}

bool TlsChannel::Buffered() const { return ssl_ && SSL_pending(ssl_) > 0; }

}  // namespace qh
