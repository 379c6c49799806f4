#include "http/http_server.h"

#include <httplib.h>
#ifndef _WIN32
#include <netdb.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "http/accept_language.h"
#include "http/bounded_pool.h"
#include "http/guarded_server.h"
#include "http/event_stream.h"
#include "http/page_assets.h"
#include "http/route.h"
#include "http/serving_priority.h"
#include "http/run_json.h"
#include "http/web_security.h"

namespace qh {

namespace {

constexpr const char* kJson = "application/json";

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

#ifdef _WIN32
// The last Winsock error as Windows words it.
std::string SocketProblem() {
    const int code = WSAGetLastError();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text,
                                        sizeof text, nullptr);
    std::string problem(text, length);
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r' || problem.back() == '.'))
        problem.pop_back();
    // Wine, and a Windows without English texts, may have no words for it.
    if (problem.empty()) {
        switch (code) {
        case WSAEADDRINUSE: problem = "the address is in use"; break;
        case WSAEACCES: problem = "permission denied"; break;
        case WSAEADDRNOTAVAIL: problem = "the address is not one of this machine's"; break;
        default: problem = "Winsock error"; break;
        }
    }
    return problem + " (" + std::to_string(code) + ")";
}
std::string AddressProblem(int failed) { return gai_strerrorA(failed); }
void CloseSocket(socket_t sock) { closesocket(sock); }
// SO_REUSEADDR on Windows lets a second program take a port that is in use;
// this one refuses it, as a port in use is refused on Linux.
void ExclusivePort(socket_t sock) {
    const BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}
#else
std::string SocketProblem() { return std::strerror(errno); }
std::string AddressProblem(int failed) { return gai_strerror(failed); }
void CloseSocket(socket_t sock) { close(sock); }
// cpp-httplib's own options add SO_REUSEPORT, with which a second
// gateway on the same port would share it silently instead of failing.
void ExclusivePort(socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}
#endif

// Why the address cannot be bound, as the system says it (cpp-httplib only
// says that it failed): the same getaddrinfo and bind, once more.
std::string BindProblem(const ListenAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int failed = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); failed != 0)
        return AddressProblem(failed);
    std::string problem = "no address to listen on";
    for (addrinfo* each = found; each; each = each->ai_next) {
#ifdef _WIN32
        const socket_t sock = socket(each->ai_family, each->ai_socktype, each->ai_protocol);
#else
        const socket_t sock = socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, each->ai_protocol);
#endif
        if (sock == INVALID_SOCKET) {
            problem = SocketProblem();
            continue;
        }
        ExclusivePort(sock);
        const bool bound = bind(sock, each->ai_addr, static_cast<int>(each->ai_addrlen)) == 0 && listen(sock, 1) == 0;
        if (!bound) problem = SocketProblem();
        CloseSocket(sock);
        if (bound) {
            problem = "the listener could not be set up";
            break;
        }
    }
    freeaddrinfo(found);
    return problem;
}

void NoStore(httplib::Response& res) { res.set_header("Cache-Control", "no-store"); }

}  // namespace

struct HttpServer::Impl {
    Impl(RunState& s, HttpServerSettings set) : state(s), settings(std::move(set)) {}

    httplib::Server::HandlerResponse Serve(const httplib::Request& req, httplib::Response& res);
    void Page(const httplib::Request& req, httplib::Response& res, const PageAsset& asset);
    void Events(const httplib::Request& req, httplib::Response& res);

    RunState& state;
    HttpServerSettings settings;
    std::unique_ptr<WebSecurity> security;  // the web configuration; before the server, whose handshakes ask it
    std::unique_ptr<GuardedServer> server;  // made by Start(): with TLS when the web configuration asks
    std::thread listening;
    std::mutex poolMutex;
    std::condition_variable poolMade;
    BoundedPool* pool = nullptr;  // owned by the server's listen loop
    bool stopping = false;
    std::atomic<std::size_t> streams{0};
    std::atomic<bool> streamsEnd{false};  // this listener's streams, not the run's
};

httplib::Server::HandlerResponse HttpServer::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
    using Handled = httplib::Server::HandlerResponse;
    res.set_header("X-Content-Type-Options", "nosniff");
    if (security) {  // every route, as the exporters guard theirs
        security->AddHeaders(res);
        if (!security->Admit(req, res)) return Handled::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_header("Connection", "close");
        res.set_content("only GET and HEAD\n", "text/plain; charset=utf-8");
        return Handled::Handled;
    }
    const Route route = RouteOf(req.path);
    const std::int64_t now = NowMs();
    switch (route.kind) {
    case RouteKind::Metrics:
        NoStore(res);
        res.set_content(MetricsText(state.View(), settings.process, now), std::string(kMetricsContentType));
        return Handled::Handled;
    case RouteKind::Healthy:
        NoStore(res);
        res.set_content("OK\n", "text/plain; charset=utf-8");
        return Handled::Handled;
    case RouteKind::Ready: {
        // Cheap for a probe every second: a short lock, nothing rendered.
        const Readiness readiness = state.Ready();
        NoStore(res);
        if (!readiness.ready) res.status = 503;
        res.set_content(readiness.ready ? "OK\n" : readiness.reason + '\n', "text/plain; charset=utf-8");
        return Handled::Handled;
    }
    case RouteKind::Devices:
        NoStore(res);
        res.set_content(RunJson(state.View(), now), kJson);
        return Handled::Handled;
    case RouteKind::Device:
        if (const std::optional<DeviceView> device = state.Device(route.address)) {
            NoStore(res);
            res.set_content(DeviceJson(*device, now), kJson);
            return Handled::Handled;
        }
        break;
    case RouteKind::History:
        if (const std::optional<std::vector<TrendPoint>> trend = state.Trend(route.address)) {
            NoStore(res);
            res.set_content(TrendJson(route.address, *trend), kJson);
            return Handled::Handled;
        }
        break;
    case RouteKind::Events:
        Events(req, res);
        return Handled::Handled;
    case RouteKind::Page:
        if (const PageAsset* index = FindPageAsset("index.html")) {
            Page(req, res, *index);
            return Handled::Handled;
        }
        break;
    case RouteKind::Asset:
        if (const PageAsset* asset = FindPageAsset(route.asset)) {
            Page(req, res, *asset);
            return Handled::Handled;
        }
        break;
    case RouteKind::NotFound:
        break;
    }
    res.status = 404;
    res.set_content("not found\n", "text/plain; charset=utf-8");
    return Handled::Handled;
}

void HttpServer::Impl::Page(const httplib::Request& req, httplib::Response& res, const PageAsset& asset) {
    res.set_header("Cache-Control", "no-cache");
    if (asset.name != "index.html") {
        res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.contentType));
        return;
    }
    // The page speaks the language the browser prefers.
    res.set_header("Vary", "Accept-Language");
    const std::string_view tag = PageLanguageTag(PageLanguageFor(req.get_header_value("Accept-Language")));
    std::string page(asset.bytes);
    constexpr std::string_view kPlaceholder = "{{LANG}}";
    for (std::size_t at = page.find(kPlaceholder); at != std::string::npos; at = page.find(kPlaceholder, at + tag.size()))
        page.replace(at, kPlaceholder.size(), tag);
    res.set_content(page, std::string(asset.contentType));
}

void HttpServer::Impl::Events(const httplib::Request& req, httplib::Response& res) {
    NoStore(res);
    if (req.method == "HEAD") {
        res.set_header("Content-Type", "text/event-stream");
        return;
    }
    if (streams.fetch_add(1) >= settings.streams) {
        streams.fetch_sub(1);
        res.status = 503;
        res.set_header("Retry-After", "15");
        res.set_content("too many event streams\n", "text/plain; charset=utf-8");
        return;
    }
    auto stream = std::make_shared<EventStream>(state, settings.keepAliveComment, NowMs, &streamsEnd);
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink& sink) {
            const std::optional<std::string> text = stream->Next();
            if (!text) {
                sink.done();
                return true;
            }
            return sink.write(text->data(), text->size());
        },
        [this](bool) { streams.fetch_sub(1); });
}

HttpServer::HttpServer(RunState& state, HttpServerSettings settings)
    : impl_(std::make_unique<Impl>(state, std::move(settings))) {}

HttpServer::~HttpServer() { Stop(); }

Result<int, Failure> HttpServer::Start() {
    Impl& impl = *impl_;
    if (!impl.settings.webConfigFile.empty()) {
        Result<std::unique_ptr<WebSecurity>, Failure> security = WebSecurity::Load(impl.settings.webConfigFile);
        if (!security) return Failed{security.error()};
        impl.security = std::move(*security);
    }
    // Plain HTTP or TLS behind the guard of http/guarded_server.h: the heads it
    // finds whole later go to the pool's workers, or are dropped once it stops.
    auto submit = [&impl](std::function<void()> job) {
        const std::lock_guard lock(impl.poolMutex);
        if (impl.pool && !impl.stopping) impl.pool->Submit(std::move(job));
    };
    ChannelMaker tls;
    if (impl.security && impl.security->Tls()) {
        tls = impl.security->TlsChannels();
        if (!tls) return Failed{Failure{FailureKind::Output, "OpenSSL cannot make the listener's TLS context"}};
    }
    impl.server = std::make_unique<GuardedServer>(impl.settings.limits, submit, std::move(tls));
    const auto seconds = static_cast<time_t>(impl.settings.requestTime.count());
    impl.server->set_read_timeout(seconds, 0);
    // The guard keeps connections itself (its own loop, not cpp-httplib's,
    // which polls an idle one every 10 ms): these only word the Keep-Alive
    // header of an answer over TLS.
    impl.server->set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(impl.settings.limits.keptIdle).count());
    impl.server->set_keep_alive_max_count(impl.settings.limits.keptRequests);
    impl.server->set_payload_max_length(0);
    impl.server->set_socket_options(ExclusivePort);
#ifdef _WIN32
    // On Windows cpp-httplib's accept loop waits in select() for at most this
    // long (10 ms unless set); closing the socket in Stop() ends the wait.
    impl.server->set_idle_interval(std::chrono::hours(24));
#endif
    impl.server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) { return impl.Serve(req, res); });
    impl.server->new_task_queue = [&impl]() -> httplib::TaskQueue* {
        auto* pool = new BoundedPool(impl.settings.workers, impl.settings.waiting);
        const std::lock_guard lock(impl.poolMutex);
        impl.pool = pool;
        if (impl.stopping) pool->Release();
        impl.poolMade.notify_all();
        return pool;
    };
    const ListenAddress& address = impl.settings.address;
    int port = address.port;
    if (port == 0) port = impl.server->bind_to_any_port(address.host);
    else if (!impl.server->bind_to_port(address.host, port)) port = -1;
    if (port <= 0)
        return Failed{Failure{FailureKind::Output, "cannot listen on " + ListenAddressText(address) + ": " + BindProblem(address)}};
    impl.server->WidenBacklog();
#ifdef __GLIBC__
    // glibc gives each thread that allocates an arena of its own (up to 8 a
    // core), and each keeps what its scrapes and refused heads freed: with the
    // listener's threads, two arenas for the process (bench/http/bench_hostile.py).
    mallopt(M_ARENA_MAX, 2);
#endif
    impl.listening = std::thread([&impl] {
        LowerThisThreadsPriority();
        impl.server->listen_after_bind();
    });
    // cpp-httplib's stop() does nothing until its loop runs, and the loop
    // makes its task queue once it runs: a Stop() right after Start() ends it.
    std::unique_lock lock(impl.poolMutex);
    impl.poolMade.wait(lock, [&impl] { return impl.pool != nullptr; });
    return port;
}

void HttpServer::Stop() {
    Impl& impl = *impl_;
    if (!impl.listening.joinable()) return;
    // Its streams end at once; a listener that a reload bound in its place keeps its own.
    impl.streamsEnd = true;
    impl.state.WakeReaders();
    {
        const std::lock_guard lock(impl.poolMutex);
        impl.stopping = true;
        if (impl.pool) impl.pool->Release();
    }
    impl.server->stop();
    impl.listening.join();
}

Result<void, Failure> HttpServer::ReloadWebConfig() {
    if (!impl_->security) return {};
    return impl_->security->Reload();
}

HttpProtection HttpServer::Protection() const {
    if (!impl_->security) return {};
    return {impl_->security->Tls(), impl_->security->AsksPassword()};
}

}  // namespace qh
