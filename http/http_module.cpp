// The module qh7421d-http: the listener on cpp-httplib, for the runs that
// load it (http/http_listener.h).

#include "http/http_server.h"

extern "C" __attribute__((visibility("default"))) qh::HttpListener* qh_http_make_listener(
    qh::RunState* state, const qh::HttpServerSettings* settings) {
    return new qh::HttpServer(*state, *settings);
}
