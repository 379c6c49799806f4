#pragma once
// The HTTP listener as the run sees it. cpp-httplib and the libraries it
// pulls in (OpenSSL, Brotli, zlib) would load with every start of
// qh7421d-cli, so on Linux the listener is a module, qh7421d-http, loaded
// by the runs that listen (as the network lines' module is). Windows links
// it in: there it is upstream's header alone, without TLS or compression.

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/result.h"
#include "http/listen_address.h"
#include "http/metrics_text.h"
#include "http/run_state.h"

namespace qh {

struct HttpServerSettings {
    ListenAddress address;  // port 0: one the system chooses (tests)
    ProcessFacts process;
    // Connections served at once; a few more wait, and beyond those the
    // listener stops accepting until one ends (the rest wait in the kernel).
    std::size_t workers = 32;
    std::size_t waiting = 16;
    // Event streams open at once; the rest get 503 so that scrapes always have a worker.
    std::size_t streams = 24;
    // Time a client has to send its request, and for each read of it.
    std::chrono::seconds requestTime{2};
    std::chrono::milliseconds keepAliveComment{15000};  // a stream's comment when nothing happened
};

class HttpListener {
public:
    virtual ~HttpListener() = default;
    // Listens and serves on threads of its own: the port it listens on, or
    // (Output) why the address cannot be listened on, with the system's reason.
    [[nodiscard]] virtual Result<int, Failure> Start() = 0;
    // Ends every stream and connection at once (it closes `state`'s events)
    // and waits for the threads.
    virtual void Stop() = 0;
};

// The listener for `state`; (Output) when its module cannot be loaded.
[[nodiscard]] Result<std::unique_ptr<HttpListener>, Failure> MakeHttpListener(RunState& state,
                                                                              const HttpServerSettings& settings);

}  // namespace qh
