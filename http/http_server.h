#pragma once
// The HTTP listener of a run, on cpp-httplib: GET and HEAD of /metrics, the
// JSON API, the event stream and the page, on threads of its own, from the
// RunState the poll thread fills. It reads nothing of a request but its path
// and Accept-Language.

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qh
