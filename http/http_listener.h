#pragma once
// The HTTP listener as the run sees it. cpp-httplib and the libraries it
// pulls in (OpenSSL, Brotli, zlib) would load with every start of
// qh7421d-cli, so on Linux the listener is a module, qh7421d-http, loaded
// by the runs that listen (as the network lines' module is), and so are
// libyaml and libcrypt for the web configuration. Windows links it in: there
// it is upstream's header alone, without TLS or compression, and a web
// configuration is refused.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/result.h"
#include "http/listen_address.h"
#include "http/listener_limits.h"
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
    // Time a client has to send its whole request head (and for each read
    // of what follows it).
    std::chrono::seconds requestTime{2};
    ListenerLimits limits;  // what a client may cost before it is refused or dropped
    std::chrono::milliseconds keepAliveComment{15000};  // a stream's comment when nothing happened
    // A web configuration file as Prometheus' exporters read it (TLS,
    // basic_auth_users, headers: http/web_config.h); empty: none.
    std::string webConfigFile;
};

// What guards a started listener.
struct HttpProtection {
    bool tls = false;
    bool passwords = false;
};

class HttpListener {
public:
    virtual ~HttpListener() = default;
    // Listens and serves on threads of its own: the port it listens on, or
    // (Output) why the address cannot be listened on, with the system's reason.
    // A web configuration that cannot be used fails it: Usage, or Output for
    // a file that cannot be read.
    [[nodiscard]] virtual Result<int, Failure> Start() = 0;
    // The web configuration file read again (SIGHUP): refused with why, the
    // one in force kept; or in force for the next connections and requests.
    // Without a file, nothing to do.
    [[nodiscard]] virtual Result<void, Failure> ReloadWebConfig() = 0;
    [[nodiscard]] virtual HttpProtection Protection() const = 0;
    // Ends its streams and connections at once and waits for the threads;
    // `state` stays open for a listener a reload bound in its place.
    virtual void Stop() = 0;
};

// The listener for `state`; (Output) when its module cannot be loaded.
[[nodiscard]] Result<std::unique_ptr<HttpListener>, Failure> MakeHttpListener(RunState& state,
                                                                              const HttpServerSettings& settings);

// Whether the web configuration file at `path` can be used, as Start() reads
// it (gateway --check); through the module, as MakeHttpListener.
[[nodiscard]] Result<void, Failure> CheckWebConfig(const std::string& path);

}  // namespace qh
