/*
 * Puts a web configuration into force for a listener: it gives connections their TLS context,
 * checks Basic credentials and adds response headers. LoadFile builds a Loaded, which Load stores
 * first and Reload later replaces under a mutex. Admit and ClientHello each hold a shared pointer
 * to the Loaded they work with, so a swap does not pull it from under them. TlsChannels makes a
 * separate context that is kept across reloads, and its callback moves each handshake to the
 * context then in force.
 */
#include "http/web_security.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "http/basic_credentials.h"
#include "http/tls_channel.h"
#include "http/web_config.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;
using Digest = std::array<unsigned char, 32>;

// A verified user and password are taken again without a bcrypt for this
// long, so that a scrape every few seconds costs one bcrypt a minute.
constexpr auto kVerifiedFor = std::chrono::minutes(1);
// bcrypt checks at once; a request that would need one more gets 429 at
// once, so a flood of wrong passwords holds at most these workers.
constexpr int kChecksAtOnce = 2;

// With the session cache off and no tickets there is nothing to resume: a new connection makes a
// full handshake, under the client certificate rules then in force.
constexpr long kOptions = SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET | SSL_OP_CIPHER_SERVER_PREFERENCE;

Result<std::string, Failure> ReadText(const std::string& path, const std::string& what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failed{Failure{FailureKind::Output, "cannot read " + what + " " + path + ": " + std::strerror(errno)}};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return Failed{Failure{FailureKind::Output, "cannot read " + what + " " + path + ": " + std::strerror(errno)}};
    return text.str();
}

// A file the configuration names must be readable: that it is not is Output, apart from its content.
Result<void, Failure> Readable(const std::string& path, const std::string& key, const std::string& source) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Failed{Failure{FailureKind::Output,
                              source + ": cannot read " + key + " " + path + ": " + std::strerror(errno)}};
    std::fclose(file);
    return {};
}

// Takes the newest error of this thread's OpenSSL queue and empties the queue, so a second call
// for the same failure would give only the general phrase.
std::string OpenSslProblem() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return "OpenSSL refused it";
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "OpenSSL refused it";
}

int Version(TlsVersion version) {
    switch (version) {
    case TlsVersion::Tls10: return TLS1_VERSION;
    case TlsVersion::Tls11: return TLS1_1_VERSION;
    case TlsVersion::Tls12: return TLS1_2_VERSION;
    case TlsVersion::Tls13: return TLS1_3_VERSION;
    }
    return TLS1_2_VERSION;
}

// Takes any client certificate: RequestClientCert and RequireAnyClientCert do not check it.
int AnyCertificate(int, X509_STORE_CTX*) { return 1; }

using ContextPtr = std::shared_ptr<SSL_CTX>;

// The files are opened once before OpenSSL sees them, so that an unreadable one is reported as
// Output with the system's reason; what OpenSSL then refuses in their content is Usage.
Result<ContextPtr, Failure> MakeContext(const TlsServerConfig& tls, const std::string& source) {
    for (const auto& [path, key] : {std::pair{tls.certFile, "cert_file"}, std::pair{tls.keyFile, "key_file"},
                                    std::pair{tls.clientCaFile, "client_ca_file"}})
        if (!path.empty())
            if (Result<void, Failure> readable = Readable(path, key, source); !readable) return Failed{readable.error()};
    ERR_clear_error();
    ContextPtr ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!ctx) return Failed{Failure{FailureKind::Output, source + ": OpenSSL cannot make a TLS context: " + OpenSslProblem()}};
    const auto refused = [&source](const std::string& what) {
        return Failed{Failure{FailureKind::Usage, source + ": " + what + ": " + OpenSslProblem()}};
    };
    SSL_CTX_set_options(ctx.get(), kOptions);
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    if (!SSL_CTX_set_min_proto_version(ctx.get(), Version(tls.minVersion)) ||
        !SSL_CTX_set_max_proto_version(ctx.get(), Version(tls.maxVersion)))
        return refused("min_version or max_version cannot be used");
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), tls.certFile.c_str()) != 1)
        return refused("cert_file " + tls.certFile + " is no PEM certificate that can be used");
    // The certificate went in first, so that OpenSSL can compare the key with it here.
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1) {
        // The reason is peeked at before refused is called, because OpenSslProblem empties the
        // queue.
        if (ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH)
            return refused("key_file " + tls.keyFile + " is not the key of cert_file " + tls.certFile);
        return refused("key_file " + tls.keyFile + " is no PEM private key (without a passphrase) that can be used");
    }
    if (!tls.clientCaFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx.get(), tls.clientCaFile.c_str(), nullptr) != 1)
            return refused("client_ca_file " + tls.clientCaFile + " holds no PEM certificate that can be used");
        STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(tls.clientCaFile.c_str());
        if (!names) return refused("client_ca_file " + tls.clientCaFile + " holds no PEM certificate that can be used");
        SSL_CTX_set_client_CA_list(ctx.get(), names);
    }
    // SSL_VERIFY_PEER asks for a certificate, and SSL_VERIFY_FAIL_IF_NO_PEER_CERT ends the
    // handshake when none comes. Without a callback OpenSSL's own verdict on the chain stands;
    // AnyCertificate overrides it.
    switch (tls.clientAuth) {
    case ClientAuth::NoClientCert: SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr); break;
    case ClientAuth::RequestClientCert: SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, AnyCertificate); break;
    case ClientAuth::RequireAnyClientCert:
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, AnyCertificate);
        break;
    case ClientAuth::VerifyClientCertIfGiven: SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr); break;
    case ClientAuth::RequireAndVerifyClientCert:
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        break;
    }
    return ctx;
}

// crypt_rn takes the cost and salt from the stored hash and gives back a whole hash in the same
// form, so equal texts mean a match; null, its failure, counts as none. The lengths are compared
// first, as CRYPTO_memcmp reads hash.size() bytes of both.
bool CryptMatches(const std::string& password, const std::string& hash) {
    auto data = std::make_unique<crypt_data>();
    const char* made = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
    const bool same = made && std::strlen(made) == hash.size() && CRYPTO_memcmp(made, hash.data(), hash.size()) == 0;
    OPENSSL_cleanse(data.get(), sizeof *data);
    return same;
}

// One file's configuration as read, with its TLS context and the pairs verified under it.
struct Loaded {
    WebConfig config;
    ContextPtr ctx;  // null without TLS
    Digest key{};    // keys the verified pairs' digests: no password is kept
    mutable std::mutex verifiedMutex;
    struct Verified {
        Digest digest;
        Clock::time_point until;
    };
    mutable std::unordered_map<std::string, Verified> verified;  // by user: at most one a user

    // SHA-256 over the key, the user, a zero byte and the password. The zero byte marks where the
    // user ends: without it "ab" with "c" and "a" with "bc" would give the same digest. The joined
    // text holds the password, so it is overwritten once digested.
    Digest Of(const BasicCredentials& credentials) const {
        std::string bytes(reinterpret_cast<const char*>(key.data()), key.size());
        bytes += credentials.user;
        bytes.push_back('\0');
        bytes += credentials.password;
        Digest digest{};
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return digest;
    }
};

// Gives a complete Loaded or a failure, never one half made. A new one starts with a fresh key and
// no verified pairs, so after a reload a password goes through bcrypt again.
Result<std::shared_ptr<const Loaded>, Failure> LoadFile(const std::string& path) {
    Result<std::string, Failure> text = ReadText(path, "the web configuration");
    if (!text) return Failed{text.error()};
    Result<WebConfig, Failure> config = ParseWebConfig(*text, path);
    if (!config) return Failed{config.error()};
    auto loaded = std::make_shared<Loaded>();
    loaded->config = std::move(*config);
    if (loaded->config.tls) {
        Result<ContextPtr, Failure> ctx = MakeContext(*loaded->config.tls, path);
        if (!ctx) return Failed{ctx.error()};
        loaded->ctx = std::move(*ctx);
    }
    if (RAND_bytes(loaded->key.data(), static_cast<int>(loaded->key.size())) != 1)
        return Failed{Failure{FailureKind::Output, path + ": no random bytes to key the verified passwords with"}};
    return std::shared_ptr<const Loaded>(std::move(loaded));
}

enum class Check { Admitted, Refused, Busy };

}  // namespace

struct WebSecurity::Impl {
    std::string path;
    ContextPtr listening;  // made by TlsChannels(): only carries ClientHello
    mutable std::mutex mutex;
    std::shared_ptr<const Loaded> loaded;
    // Kept here and not in Loaded, so that the limit on checks holds across a reload.
    std::atomic<int> checking{0};

    // The lock covers only the copy of the pointer. The caller's copy keeps that Loaded alive even
    // if Reload replaces it meanwhile.
    std::shared_ptr<const Loaded> Current() const {
        const std::lock_guard lock(mutex);
        return loaded;
    }
    Check Verify(const Loaded& in, const BasicCredentials& credentials);
    static int ClientHello(SSL* ssl, int* alert, void* arg);
};

// Needs at least one user, as an unknown name is checked against the first user's hash; Admit
// returns earlier when there is none. Such a check never admits, even if the password fits.
Check WebSecurity::Impl::Verify(const Loaded& in, const BasicCredentials& credentials) {
    const std::vector<BasicAuthUser>& users = in.config.users;
    const BasicAuthUser* user = nullptr;
    for (const BasicAuthUser& each : users)
        if (each.name == credentials.user) user = &each;
    const Digest digest = in.Of(credentials);
    const Clock::time_point now = Clock::now();
    // A pair verified less than a minute ago passes without taking a bcrypt slot. A hit does not
    // extend the time: verified at 0 s, it serves a request at 45 s, but one at 60 s goes to
    // bcrypt again.
    if (user) {
        const std::lock_guard lock(in.verifiedMutex);
        const auto found = in.verified.find(user->name);
        if (found != in.verified.end() && found->second.until > now &&
            CRYPTO_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0)
            return Check::Admitted;
    }
    // fetch_add gives the count before it: with two checks running a third sees 2 >= 2, takes its
    // own 1 back and gives up at once.
    if (checking.fetch_add(1) >= kChecksAtOnce) {
        checking.fetch_sub(1);
        return Check::Busy;
    }
    // An unknown user costs a bcrypt too, so that the time does not tell which users exist.
    const bool matches = CryptMatches(credentials.password, user ? user->hash : users.front().hash) && user;
    checking.fetch_sub(1);
    if (!matches) return Check::Refused;
    const std::lock_guard lock(in.verifiedMutex);
    in.verified[user->name] = {digest, now + kVerifiedFor};
    return Check::Admitted;
}

// Every handshake takes the context in force when it starts; the listener's
// own context only carries this callback.
int WebSecurity::Impl::ClientHello(SSL* ssl, int* alert, void* arg) {
    // This pointer keeps the Loaded alive during the callback; SSL_set_SSL_CTX takes a reference
    // of its own, so a connection keeps its context after a reload.
    const std::shared_ptr<const Loaded> in = static_cast<const Impl*>(arg)->Current();
    SSL_CTX* ctx = in->ctx.get();
    if (!ctx || !SSL_set_SSL_CTX(ssl, ctx)) {
        *alert = SSL_AD_INTERNAL_ERROR;
        return SSL_CLIENT_HELLO_ERROR;
    }
    // SSL_set_SSL_CTX takes the certificate, the key and the CA store; the
    // rest was copied from the listener's context when the connection was made.
    SSL_set_verify(ssl, SSL_CTX_get_verify_mode(ctx), SSL_CTX_get_verify_callback(ctx));
    SSL_set_min_proto_version(ssl, SSL_CTX_get_min_proto_version(ctx));
    SSL_set_max_proto_version(ssl, SSL_CTX_get_max_proto_version(ctx));
    return SSL_CLIENT_HELLO_SUCCESS;
}

WebSecurity::WebSecurity(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSecurity::~WebSecurity() = default;

Result<std::unique_ptr<WebSecurity>, Failure> WebSecurity::Load(const std::string& path) {
    Result<std::shared_ptr<const Loaded>, Failure> loaded = LoadFile(path);
    if (!loaded) return Failed{loaded.error()};
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->loaded = std::move(*loaded);
    return std::unique_ptr<WebSecurity>(new WebSecurity(std::move(impl)));
}

bool WebSecurity::Tls() const { return impl_->Current()->ctx != nullptr; }
bool WebSecurity::AsksPassword() const { return !impl_->Current()->config.users.empty(); }

// Gives an empty maker when TLS is off or the context cannot be made. The maker holds a bare
// pointer to the context, and the callback one to Impl, so the WebSecurity must outlive both the
// maker and its channels' handshakes.
ChannelMaker WebSecurity::TlsChannels() {
    if (!Tls()) return {};
    Impl* impl = impl_.get();
    if (!impl->listening) {
        impl->listening = ContextPtr(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        if (!impl->listening) return {};
        SSL_CTX* ctx = impl->listening.get();
        SSL_CTX_set_options(ctx, kOptions);
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        // In TLS 1.3 SSL_OP_NO_TICKET alone still lets stateful tickets go out, so their number is
        // set to 0 as well.
        SSL_CTX_set_num_tickets(ctx, 0);
        SSL_CTX_set_client_hello_cb(ctx, &Impl::ClientHello, impl);
    }
    SSL_CTX* ctx = impl->listening.get();
    return [ctx](socket_t sock) -> std::unique_ptr<Channel> { return std::make_unique<TlsChannel>(ctx, sock); };
}

// True leaves res untouched; false means that res already holds the whole answer. Missing
// credentials, an unknown user and a wrong password get the same 401, while 429 says only that no
// check was made.
bool WebSecurity::Admit(const httplib::Request& req, httplib::Response& res) {
    const std::shared_ptr<const Loaded> in = impl_->Current();
    if (in->config.users.empty()) return true;
    const std::optional<BasicCredentials> credentials = ParseBasicAuthorization(req.get_header_value("Authorization"));
    const Check check = credentials ? impl_->Verify(*in, *credentials) : Check::Refused;
    if (check == Check::Admitted) return true;
    res.set_header("Cache-Control", "no-store");
    if (check == Check::Busy) {
        res.status = 429;
        res.set_header("Retry-After", "1");
        res.set_content("too many password checks at once\n", "text/plain; charset=utf-8");
        return false;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", std::string(kBasicChallenge));
    res.set_content("a user and password are needed\n", "text/plain; charset=utf-8");
    return false;
}

void WebSecurity::AddHeaders(httplib::Response& res) const {
    for (const auto& [name, value] : impl_->Current()->config.headers)
        if (name != "X-Content-Type-Options") res.set_header(name, value);  // the listener always sends nosniff
}

// The new file is read and checked in full before anything is replaced, so a failure leaves the
// old configuration serving. A failure from LoadFile keeps its kind, Output or Usage.
Result<void, Failure> WebSecurity::Reload() {
    const auto kept = [](const std::string& why) {
        return Failed{Failure{FailureKind::Usage, why + "; the web configuration in force is kept"}};
    };
    Result<std::shared_ptr<const Loaded>, Failure> loaded = LoadFile(impl_->path);
    if (!loaded) return Failed{Failure{loaded.error().kind, loaded.error().text + "; the web configuration in force is kept"}};
    // Whether connections go through TLS is settled when TlsChannels is called, so a file that
    // adds or drops TLS cannot take effect by a swap.
    if (((*loaded)->ctx != nullptr) != Tls())
        return kept(impl_->path + ": TLS is turned " + (Tls() ? "off" : "on") + " there, which takes a restart of the listener");
    const std::lock_guard lock(impl_->mutex);
    impl_->loaded = std::move(*loaded);
    return {};
}

}  // namespace qh
