#pragma once
// What a client may cost the listener before it is refused or dropped
// (http/guarded_server.h keeps to them); the time for a whole request head
// is HttpServerSettings::requestTime.

#include <chrono>
#include <cstddef>

#include "http/request_head.h"

namespace qh {

struct ListenerLimits {
    HeadLimits head;              // 431 beyond
    // Connections open at once from one address; 503 beyond. Above the
    // event streams' own limit (HttpServerSettings::streams, 24), so that the
    // pages one machine keeps open cannot shut out that machine's scrapes.
    std::size_t perAddress = 32;
    // Heads not whole after the first look, held by one thread instead of a
    // worker until whole or out of time; beyond them a connection is closed.
    std::size_t waitingHeads = 512;
    std::chrono::milliseconds firstLook{10};  // a worker's wait for a head before it hands it over
    // An event stream whose client takes nothing for this long is dropped;
    // its send buffer is small, so that a client that never reads is found soon.
    std::chrono::milliseconds streamWriteTime{5000};
    int streamSendBuffer = 16384;
    // Over TLS a connection is kept for the next request, as Prometheus
    // keeps its scrape's, so that a scrape costs no handshake: it waits idle
    // on the HeadWaiter's poll (nothing polls it meanwhile) for at most
    // keptIdle (nginx's 75 s, beyond a scrape interval of a minute), for at
    // most keptRequests requests, and at most keptPerAddress of one
    // address's connections are kept (the rest close after their answer).
    // Plain connections cost no handshake: one request each, as before.
    std::chrono::milliseconds keptIdle{75000};
    std::size_t keptRequests = 1000;
    std::size_t keptPerAddress = 4;
};

}  // namespace qh
