// Windows: the programs there are built without OpenSSL and without a
// bcrypt (neither libssl nor libxcrypt is cross-built), so a web
// configuration is refused rather than half carried out.
#include "http/web_security.h"

namespace qh {

struct WebSecurity::Impl {};

Result<std::unique_ptr<WebSecurity>, Failure> WebSecurity::Load(const std::string& path) {
    return Failed{Failure{FailureKind::Usage,
                          path + ": a web configuration (TLS, passwords) cannot be used on Windows, whose programs are "
                                 "built without OpenSSL and bcrypt; listen on 127.0.0.1 there, or behind a reverse proxy"}};
}

WebSecurity::WebSecurity(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSecurity::~WebSecurity() = default;
bool WebSecurity::Tls() const { return false; }
bool WebSecurity::AsksPassword() const { return false; }
ChannelMaker WebSecurity::TlsChannels() { return {}; }
bool WebSecurity::Admit(const httplib::Request&, httplib::Response&) { return true; }
void WebSecurity::AddHeaders(httplib::Response&) const {}
Result<void, Failure> WebSecurity::Reload() { return {}; }

}  // namespace qh
