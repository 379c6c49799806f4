// The module qh7421d-http: the listener on cpp-httplib, for the runs that
// load it (http/http_listener.h), and the check of a web configuration.

#include "http/http_server.h"
#include "http/web_security.h"

extern "C" __attribute__((visibility("default"))) qh::HttpListener* qh_http_make_listener(
    qh::RunState* state, const qh::HttpServerSettings* settings) {
    return new qh::HttpServer(*state, *settings);
}

// C++ across the boundary, as above: the module and its loader are built together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wreturn-type-c-linkage"
extern "C" __attribute__((visibility("default"))) qh::Result<void, qh::Failure> qh_http_check_web_config(
    const std::string* path) {
    qh::Result<std::unique_ptr<qh::WebSecurity>, qh::Failure> loaded = qh::WebSecurity::Load(*path);
    if (!loaded) return qh::Failed{loaded.error()};
    return {};
}
#pragma GCC diagnostic pop
