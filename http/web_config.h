#pragma once
// The listener's web configuration, in the file format Prometheus' exporters
// share (the exporter toolkit's web.yml): TLS, basic authentication and extra
// response headers. Read from its text in plain C++ (libyaml), so that it can
// be tested and fuzzed without a listener; a key of the format this listener
// does not carry out is refused, as an unknown one is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/result.h"

namespace qh {

enum class ClientAuth : std::uint8_t {
    NoClientCert,                // none asked for
    RequestClientCert,           // asked for, not checked
    RequireAnyClientCert,        // required, not checked
    VerifyClientCertIfGiven,     // checked against client_ca_file when given
    RequireAndVerifyClientCert,  // required and checked
};
enum class TlsVersion : std::uint8_t { Tls10, Tls11, Tls12, Tls13 };

struct TlsServerConfig {
    std::string certFile;  // paths as given, relative ones made relative to the file's folder
    std::string keyFile;
    std::string clientCaFile;  // empty: none
    ClientAuth clientAuth = ClientAuth::NoClientCert;
    TlsVersion minVersion = TlsVersion::Tls12;
    TlsVersion maxVersion = TlsVersion::Tls13;
};

struct BasicAuthUser {
    std::string name;
    std::string hash;  // bcrypt ($2a$, $2b$, $2y$)
};

struct WebConfig {
    std::optional<TlsServerConfig> tls;  // nothing: plain HTTP
    std::vector<BasicAuthUser> users;     // empty: no password asked
    std::vector<std::pair<std::string, std::string>> headers;  // added to every response
};

// `source` is the file's path: messages start with it (and the line), and
// relative paths in the file are taken from its folder. A text that is no
// usable configuration fails as Usage, saying what is allowed.
[[nodiscard]] Result<WebConfig, Failure> ParseWebConfig(std::string_view text, std::string_view source);

// Whether `hash` has the form of a bcrypt hash that crypt(3) checks.
[[nodiscard]] bool IsBcryptHash(std::string_view hash);

// The most of a web configuration file that is read.
inline constexpr std::size_t kMaxWebConfigBytes = 1 << 20;

}  // namespace qh
