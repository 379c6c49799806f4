#pragma once
// cpp-httplib's server with a guard in front of its reading of a request:
// cpp-httplib 0.11.4 bounds each read of a head, never the whole head, and
// holds a header line whole before it measures it. Here each connection is
// first admitted by its address's slots, then its head is read under one
// deadline for the whole head (the server's read timeout) and within
// HeadLimits as it comes: whole heads only are handed to cpp-httplib, which
// parses and answers them as before (process_request, its own extension
// point, as its SSLServer uses). A head not whole after the first look waits
// on the HeadWaiter's thread, not on a worker. An event stream's writes get
// their own deadline and a small send buffer. With TLS (a Channel made for
// each connection) the handshake is carried on in the same way, under the
// same deadline, and the connection is kept for its next request
// (ListenerLimits::keptIdle).

#include <httplib.h>

#include <functional>
#include <memory>

#include "http/address_slots.h"
#include "http/channel.h"
#include "http/head_waiter.h"
#include "http/listener_limits.h"

namespace qh {

class GuardedServer : public httplib::Server {
public:
    // `submit` runs a whole head's serving on a worker of the task queue
    // (or drops it, closing its connection, when the server stops).
    using Submit = std::function<void(std::function<void()>)>;
    // `tls` makes each connection's TLS channel; without it, plain HTTP.
    GuardedServer(ListenerLimits limits, Submit submit, ChannelMaker tls = {});
    // After the bind: cpp-httplib listens with a backlog of 5, which a burst
    // of hostile connections fills, and a scrape's connection then waits a
    // second for its retry; 32 (128 put a scrape behind more of them).
    void WidenBacklog();

private:
    bool process_and_close_socket(socket_t sock) override;
    void Settle(PendingHead head, Arrival arrival, bool onWorker);
    void ServeWhole(PendingHead head);
    // After an answer over TLS: the next head awaited, served here if it has come.
    [[nodiscard]] bool KeepForNext(PendingHead& head);
    [[nodiscard]] std::chrono::milliseconds ReadTime() const;
    [[nodiscard]] std::chrono::milliseconds WriteTime() const;

    const ListenerLimits limits_;
    const Submit submit_;
    const ChannelMaker tls_;
    AddressSlots addresses_;
    AddressSlots kept_;
    HeadWaiter waiter_;  // last: its thread ends before the rest goes
};

}  // namespace qh
