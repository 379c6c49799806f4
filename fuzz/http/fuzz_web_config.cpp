// The listener's web configuration file and a request's Basic credentials,
// from any bytes: the first byte picks which. What is accepted holds only
// what the listener can carry out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/basic_credentials.h"
#include "http/web_config.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Config(std::string_view text) {
    const qh::Result<qh::WebConfig, qh::Failure> config = qh::ParseWebConfig(text, "/etc/qh7421d/web.yml");
    if (!config) {
        Check(config.error().kind == qh::FailureKind::Usage);
        Check(std::string_view(config.error().text).starts_with("/etc/qh7421d/web.yml"));
        return;
    }
    if (config->tls) {
        Check(!config->tls->certFile.empty() && !config->tls->keyFile.empty());
        Check(config->tls->minVersion <= config->tls->maxVersion);
    }
    for (const qh::BasicAuthUser& user : config->users) {
        Check(!user.name.empty() && user.name.find(':') == std::string::npos);
        Check(qh::IsBcryptHash(user.hash));
    }
    for (const auto& [name, value] : config->headers)
        Check(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        Config(rest);
    } else if (const std::optional<qh::BasicCredentials> credentials = qh::ParseBasicAuthorization(rest)) {
        Check(credentials->user.find(':') == std::string::npos);
    }
    return 0;
}
