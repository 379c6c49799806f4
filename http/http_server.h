#pragma once
// The HTTP listener of a run, on cpp-httplib: GET and HEAD of /metrics,
// /-/healthy, /-/ready, the JSON API, the event stream and the page, on
// threads of its own, from the RunState the poll thread fills. It reads
// nothing of a request but its path, Accept-Language and, when the web
// configuration asks for passwords, Authorization (http/web_security.h).

#include <memory>

#include "http/http_listener.h"

namespace qh {

class HttpServer : public HttpListener {
public:
    HttpServer(RunState& state, HttpServerSettings settings);
    ~HttpServer() override;  // Stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    [[nodiscard]] Result<int, Failure> Start() override;
    void Stop() override;
    [[nodiscard]] Result<void, Failure> ReloadWebConfig() override;
    [[nodiscard]] HttpProtection Protection() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qh
