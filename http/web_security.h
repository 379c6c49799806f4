#pragma once
// The listener's web configuration in force: its TLS (OpenSSL, through
// http/tls_channel.h), its users (bcrypt through the system's crypt)
// and its headers, re-read on demand while the listener serves. It lives in
// the module qh7421d-http, so that OpenSSL and libcrypt load only with a
// listener. On Windows there is neither: a web configuration is refused.

#include <httplib.h>

#include <memory>
#include <string>

#include "engine/result.h"
#include "http/channel.h"

namespace qh {

class WebSecurity {
public:
    // The file at `path` read with the certificates it names: Usage for a
    // file or certificate that cannot be used, Output for one that cannot be read.
    [[nodiscard]] static Result<std::unique_ptr<WebSecurity>, Failure> Load(const std::string& path);
    ~WebSecurity();
    WebSecurity(const WebSecurity&) = delete;
    WebSecurity& operator=(const WebSecurity&) = delete;

    [[nodiscard]] bool Tls() const;
    [[nodiscard]] bool AsksPassword() const;
    // With TLS, what makes each connection's TLS channel, whose handshake
    // takes the certificates in force then; empty without. This object
    // outlives the channels.
    [[nodiscard]] ChannelMaker TlsChannels();
    // Whether the request may be served; when not, `res` is the answer (401, 429).
    [[nodiscard]] bool Admit(const httplib::Request& req, httplib::Response& res);
    void AddHeaders(httplib::Response& res) const;
    // The same file read again; refused (with why, the one in force kept), or
    // in force for the next connections and requests.
    [[nodiscard]] Result<void, Failure> Reload();

private:
    struct Impl;
    explicit WebSecurity(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qh
