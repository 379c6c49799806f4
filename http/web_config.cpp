/*
 * Turns the YAML text of a web configuration into a WebConfig, or into one Failure that starts
 * with the file's path. ParseWebConfig checks the text, has libyaml load it into a document, and
 * hands the top-level sections to ReadTls, ReadUsers and ReadServer, which fill the same WebConfig
 * with the help of a Reader. The node pointers passed between them belong to that document, so it
 * must outlive the Reader and all reading. The first problem met ends the reading, and the partly
 * filled WebConfig is dropped. Values are copied into strings, so the result stands without the
 * document.
 */
#include "http/web_config.h"

#include <yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace qh {

namespace {

constexpr std::string_view kTlsKeys = "cert_file, key_file, client_ca_file, client_auth_type, min_version, max_version";
// ReadHeaders cuts this text at its commas and steps over one character after each, so a new name
// must be joined with exactly a comma and a space. A message about an unknown header shows the
// same text as the allowed list.
constexpr std::string_view kHeaderNames =
    "Content-Security-Policy, X-Frame-Options, X-Content-Type-Options, X-XSS-Protection, Strict-Transport-Security";
constexpr std::string_view kHashForm =
    "a bcrypt hash ($2a$, $2b$ or $2y$, a cost of 04 to 31, 60 characters); make one with "
    "'htpasswd -nBC 10 USER' or 'mkpasswd -m bcrypt'";

constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> kClientAuths{{
    {"NoClientCert", ClientAuth::NoClientCert},
    {"RequestClientCert", ClientAuth::RequestClientCert},
    {"RequireAnyClientCert", ClientAuth::RequireAnyClientCert},
    {"VerifyClientCertIfGiven", ClientAuth::VerifyClientCertIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::RequireAndVerifyClientCert},
}};
constexpr std::array<std::pair<std::string_view, TlsVersion>, 4> kVersions{{
    {"TLS10", TlsVersion::Tls10},
    {"TLS11", TlsVersion::Tls11},
    {"TLS12", TlsVersion::Tls12},
    {"TLS13", TlsVersion::Tls13},
}};

// Keys of the format that this listener does not carry out, and why.
struct Unsupported {
    std::string_view key;
    // Read on straight after the key in a message, so it starts in lower case: "'rate_limit' is
    // not carried out by this listener".
    std::string_view why;
};
constexpr std::array<Unsupported, 4> kUnsupportedTop{{
    {"rate_limit", "is not carried out by this listener"},
    {"tls_config", "is not a key of the file: TLS is tls_server_config"},
    {"basic_auth", "is not a key of the file: users are basic_auth_users"},
    {"http2", "belongs in http_server_config"},
}};
// Looked up before a value is examined, so such a key is refused even when left blank, with advice
// of its own instead of the list of allowed keys.
constexpr std::array<Unsupported, 7> kUnsupportedTls{{
    {"cert", "(a certificate inline) is not supported: give cert_file"},
    {"key", "(a key inline) is not supported: give key_file"},
    {"client_ca", "(client CAs inline) is not supported: give client_ca_file"},
    {"client_allowed_sans", "is not supported: a client certificate is checked against client_ca_file only"},
    {"cipher_suites", "is not supported: OpenSSL's default suites are used"},
    {"prefer_server_cipher_suites", "is not supported: OpenSSL's default order is used"},
    {"curve_preferences", "is not supported: OpenSSL's default groups are used"},
}};

struct DocumentDeleter {
    void operator()(yaml_document_t* document) const {
        yaml_document_delete(document);
        delete document;
    }
};

// Reads the nodes of one loaded document and words the failures about them. It holds a reference
// and a view, not copies, so the document and the source path must outlive it.
class Reader {
public:
    Reader(yaml_document_t& document, std::string_view source) : document_(document), source_(source) {}

    Failed<Failure> Fail(const yaml_node_t* node, const std::string& what) const {
        std::string text(source_);
        if (node) text += ":" + std::to_string(node->start_mark.line + 1);
        return Failed{Failure{FailureKind::Usage, text + ": " + what}};
    }
    yaml_node_t* Node(int id) const { return yaml_document_get_node(&document_, id); }
    static std::string Scalar(const yaml_node_t* node) {
        return {reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length};
    }
    // An empty value (`key:`, `~`, `null`) counts as no value, as in YAML.
    static bool IsNull(const yaml_node_t* node) {
        // Only a plain scalar can be null: a quoted "" or "null" is a text and goes on to the
        // checks of its key.
        if (node->type != YAML_SCALAR_NODE || node->data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return false;
        const std::string value = Scalar(node);
        return value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL";
    }

    // The pairs of a mapping, each key a text given once.
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> Pairs(const yaml_node_t* node,
                                                                          const std::string& where) const {
        if (node->type != YAML_MAPPING_NODE) return Fail(node, where + " must be a mapping of keys to values");
        std::vector<std::pair<std::string, yaml_node_t*>> pairs;
        for (const yaml_node_pair_t* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
            const yaml_node_t* key = Node(pair->key);
            yaml_node_t* value = Node(pair->value);
            if (!key || !value) return Fail(node, where + " cannot be read");
            if (key->type != YAML_SCALAR_NODE) return Fail(key, "a key in " + where + " must be a text");
            std::string name = Scalar(key);
            // Keys are compared as YAML has read them, so cert_file and "cert_file" count as the
            // same key. libyaml's loader keeps both pairs in the mapping, and without this check
            // the callers would act on both.
            if (std::any_of(pairs.begin(), pairs.end(), [&name](const auto& seen) { return seen.first == name; }))
                return Fail(key, "'" + name + "' is given twice in " + where);
            pairs.emplace_back(std::move(name), value);
        }
        return pairs;
    }
    Result<std::string, Failure> Text(const yaml_node_t* node, const std::string& what) const {
        if (node->type != YAML_SCALAR_NODE) return Fail(node, what + " must be a text");
        return Scalar(node);
    }

private:
    yaml_document_t& document_;
    std::string_view source_;
};

// A path as given, or, when relative, from the folder of the file that names it.
std::string FromFolderOf(std::string_view source, const std::string& path) {
    // With the source /etc/qh/web.yml, tls/cert.pem becomes /etc/qh/tls/cert.pem, and
    // /srv/cert.pem stays. A source without a slash has no folder to add, so the path stays
    // relative to the working directory. An empty path stays empty, which ReadTls takes as not
    // given.
    if (path.empty() || path.front() == '/') return path;
    const std::size_t slash = source.rfind('/');
    if (slash == std::string_view::npos) return path;
    return std::string(source.substr(0, slash + 1)) + path;
}

template <typename T, std::size_t N>
std::optional<T> Lookup(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view name) {
    for (const auto& [each, value] : table)
        if (each == name) return value;
    return std::nullopt;
}
template <typename T, std::size_t N>
std::string Names(const std::array<std::pair<std::string_view, T>, N>& table) {
    std::string names;
    for (const auto& [each, value] : table) names += (names.empty() ? "" : ", ") + std::string(each);
    return names;
}
template <typename T, std::size_t N>
std::string NameOf(const std::array<std::pair<std::string_view, T>, N>& table, T value) {
    for (const auto& [each, known] : table)
        if (known == value) return std::string(each);
    return {};
}
template <std::size_t N>
const Unsupported* FindUnsupported(const std::array<Unsupported, N>& table, std::string_view key) {
    for (const Unsupported& each : table)
        if (each.key == key) return &each;
    return nullptr;
}

// Gathers the section into a local TlsServerConfig, checks the fields against each other, and
// stores it only when they agree, so a failure here never leaves config.tls half filled.
Result<void, Failure> ReadTls(const Reader& reader, const yaml_node_t* node, std::string_view source, WebConfig& config) {
    const std::string where = "tls_server_config";
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> pairs = reader.Pairs(node, where);
    if (!pairs) return Failed{pairs.error()};
    TlsServerConfig tls;
    const yaml_node_t* clientAuthNode = nullptr;
    const yaml_node_t* versionNode = nullptr;
    for (const auto& [key, value] : *pairs) {
        if (const Unsupported* refused = FindUnsupported(kUnsupportedTls, key))
            return reader.Fail(value, "'" + key + "' in " + where + " " + std::string(refused->why));
        if (Reader::IsNull(value)) continue;
        Result<std::string, Failure> text = reader.Text(value, "'" + key + "' in " + where);
        if (!text) return Failed{text.error()};
        if (key == "cert_file") tls.certFile = FromFolderOf(source, *text);
        else if (key == "key_file") tls.keyFile = FromFolderOf(source, *text);
        else if (key == "client_ca_file") tls.clientCaFile = FromFolderOf(source, *text);
        else if (key == "client_auth_type") {
            const std::optional<ClientAuth> auth = Lookup(kClientAuths, *text);
            if (!auth) return reader.Fail(value, "client_auth_type '" + *text + "' is none of " + Names(kClientAuths));
            tls.clientAuth = *auth;
            clientAuthNode = value;
        } else if (key == "min_version" || key == "max_version") {
            const std::optional<TlsVersion> version = Lookup(kVersions, *text);
            if (!version) return reader.Fail(value, key + " '" + *text + "' is none of " + Names(kVersions));
            (key == "min_version" ? tls.minVersion : tls.maxVersion) = *version;
            versionNode = value;
        } else {
            return reader.Fail(value, "unknown key '" + key + "' in " + where + "; allowed: " + std::string(kTlsKeys));
        }
    }
    // The nodes are tested as well as the texts: client_auth_type: NoClientCert or min_version:
    // TLS12 only restates a default, and its value alone could not be told from that of an absent
    // key.
    const bool anything = !tls.certFile.empty() || !tls.keyFile.empty() || !tls.clientCaFile.empty() || clientAuthNode ||
                          versionNode;
    if (!anything) return {};  // an empty tls_server_config: plain HTTP, as the format has it
    if (tls.certFile.empty()) return reader.Fail(node, where + " has no cert_file: TLS needs cert_file and key_file");
    if (tls.keyFile.empty()) return reader.Fail(node, where + " has cert_file but no key_file: TLS needs both");
    // The enum runs from the oldest version up, so > means newer. The defaults are TLS12 and
    // TLS13: max_version: TLS11 on its own is refused, as the minimum is still TLS12. versionNode
    // is set whenever this holds, since the defaults alone are in order.
    if (tls.minVersion > tls.maxVersion) return reader.Fail(versionNode, "min_version is above max_version");
    const bool verifies = tls.clientAuth == ClientAuth::VerifyClientCertIfGiven ||
                          tls.clientAuth == ClientAuth::RequireAndVerifyClientCert;
    if (verifies && tls.clientCaFile.empty())
        return reader.Fail(clientAuthNode, "client_auth_type " + NameOf(kClientAuths, tls.clientAuth) +
                                               " verifies client certificates and needs client_ca_file");
    // With no certificate asked for, the CA file would never be consulted, and clients that it
    // seems to keep out would be let in.
    if (!tls.clientCaFile.empty() && tls.clientAuth == ClientAuth::NoClientCert)
        return reader.Fail(node, "client_ca_file is given but client_auth_type is NoClientCert: set "
                                 "RequireAndVerifyClientCert (or VerifyClientCertIfGiven) to check client certificates");
    config.tls = tls;
    return {};
}

// Appends one user per pair, in the order of the file. Pairs has refused repeated names, so a name
// stands for one hash only.
Result<void, Failure> ReadUsers(const Reader& reader, const yaml_node_t* node, WebConfig& config) {
    const std::string where = "basic_auth_users";
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> pairs = reader.Pairs(node, where);
    if (!pairs) return Failed{pairs.error()};
    for (const auto& [name, value] : *pairs) {
        // In Basic authentication the user name ends at the first colon, so a name that holds one
        // could never match.
        if (name.empty() || name.find(':') != std::string::npos ||
            std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            return reader.Fail(value, "a user name in " + where + " must be a non-empty text without ':' or control characters");
        const std::string what = "the password of user '" + name + "' in " + where;
        // The node's kind is tested first, as Scalar may only be used on a scalar. The message
        // names the user but not the value, which may be a password typed in place of its hash.
        if (value->type != YAML_SCALAR_NODE || Reader::IsNull(value) || !IsBcryptHash(Reader::Scalar(value)))
            return reader.Fail(value, what + " is not " + std::string(kHashForm));
        config.users.push_back({name, Reader::Scalar(value)});
    }
    return {};
}

Result<void, Failure> ReadHeaders(const Reader& reader, const yaml_node_t* node, WebConfig& config) {
    const std::string where = "headers in http_server_config";
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> pairs = reader.Pairs(node, where);
    if (!pairs) return Failed{pairs.error()};
    for (const auto& [name, value] : *pairs) {
        bool known = false;
        // Walks kHeaderNames piece by piece. The first comma is at 23, so the first piece is [0,
        // 23) and the next starts at 25. After the last name find gives npos, min turns it into
        // the text's length, and from then passes the end.
        for (std::size_t from = 0; from < kHeaderNames.size();) {
            const std::size_t comma = std::min(kHeaderNames.find(',', from), kHeaderNames.size());
            known = known || kHeaderNames.substr(from, comma - from) == name;
            from = comma + 2;
        }
        if (!known) return reader.Fail(value, "unknown header '" + name + "' in " + where + "; allowed: " + std::string(kHeaderNames));
        if (Reader::IsNull(value)) continue;  // blank: unset, as the format has it
        Result<std::string, Failure> text = reader.Text(value, name + " in " + where);
        if (!text) return Failed{text.error()};
        // A line break in a value would end the header and let the rest stand as another one in
        // the response. The parameter is unsigned so that the bytes of UTF-8 text from 0x80 up do
        // not turn negative and fall below 0x20.
        if (std::any_of(text->begin(), text->end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            return reader.Fail(value, name + " in " + where + " must be one line without control characters");
        std::string lower = *text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "X-Frame-Options" && lower != "deny" && lower != "sameorigin")
            return reader.Fail(value, "X-Frame-Options in " + where + " must be deny or sameorigin");
        if (name == "X-Content-Type-Options" && lower != "nosniff")
            return reader.Fail(value, "X-Content-Type-Options in " + where + " must be nosniff");
        config.headers.emplace_back(name, *text);
    }
    return {};
}

Result<void, Failure> ReadServer(const Reader& reader, const yaml_node_t* node, WebConfig& config) {
    const std::string where = "http_server_config";
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> pairs = reader.Pairs(node, where);
    if (!pairs) return Failed{pairs.error()};
    for (const auto& [key, value] : *pairs) {
        if (Reader::IsNull(value)) continue;
        if (key == "headers") {
            if (Result<void, Failure> read = ReadHeaders(reader, value, config); !read) return read;
        } else if (key == "http2") {
            // A mapping or a list becomes an empty text and so fails the comparison. Only the
            // spelling false passes; False and no are refused, although YAML 1.1 reads them as the
            // same value.
            const std::string text = value->type == YAML_SCALAR_NODE ? Reader::Scalar(value) : std::string();
            if (text != "false")
                return reader.Fail(value, "http2 in " + where + " can only be false: this listener speaks HTTP/1.1");
        } else {
            return reader.Fail(value, "unknown key '" + key + "' in " + where + "; allowed: headers, http2");
        }
    }
    return {};
}

}  // namespace

bool IsBcryptHash(std::string_view hash) {
    constexpr std::string_view kAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The length is tested first, so that the fixed positions below exist. A prefix such as
    // $2b$10$ takes 7 characters, and 53 of salt and checksum follow, which makes 60.
    if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' || hash[6] != '$') return false;
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9') return false;
    // Both characters are digits by now: "10" gives 1 * 10 + 0 = 10, and "03" gives 3, which is
    // refused. Each step up doubles the work of a password check.
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (cost < 4 || cost > 31) return false;
    return std::all_of(hash.begin() + 7, hash.end(), [&](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

Result<WebConfig, Failure> ParseWebConfig(std::string_view text, std::string_view source) {
    const std::string name(source);
    if (text.size() > kMaxWebConfigBytes)
        return Failed{Failure{FailureKind::Usage, name + ": is larger than " + std::to_string(kMaxWebConfigBytes >> 20) +
                                                      " MiB, too large for a web configuration"}};
    if (text.find('\0') != std::string_view::npos)
        return Failed{Failure{FailureKind::Usage, name + ": holds a NUL byte; a web configuration is YAML text"}};
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return Failed{Failure{FailureKind::Output, name + ": no memory to read it"}};
    // libyaml reads from this text without a copy, so it must stay in place until
    // yaml_parser_delete.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::unique_ptr<yaml_document_t, DocumentDeleter> document(new yaml_document_t{});
    const bool loaded = yaml_parser_load(&parser, document.get()) != 0;
    // The message is put together before yaml_parser_delete, which clears the parser's problem and
    // context.
    if (!loaded) {
        std::string problem = name + ":" + std::to_string(parser.problem_mark.line + 1) + ": not YAML: " +
                              (parser.problem ? parser.problem : "it cannot be read");
        if (parser.context) problem += std::string(" ") + parser.context;
        yaml_parser_delete(&parser);
        return Failed{Failure{FailureKind::Usage, problem}};
    }
    yaml_parser_delete(&parser);
    WebConfig config;
    const Reader reader(*document, source);
    const yaml_node_t* root = yaml_document_get_root_node(document.get());
    // libyaml has no root node for an empty stream; a file that holds only a null is taken the
    // same way.
    if (!root || Reader::IsNull(root)) return config;  // an empty file: plain HTTP, no password
    Result<std::vector<std::pair<std::string, yaml_node_t*>>, Failure> pairs = reader.Pairs(root, "the file");
    if (!pairs) return Failed{pairs.error()};
    for (const auto& [key, value] : *pairs) {
        if (const Unsupported* refused = FindUnsupported(kUnsupportedTop, key))
            return reader.Fail(value, "'" + key + "' " + std::string(refused->why));
        if (Reader::IsNull(value)) continue;
        Result<void, Failure> read;
        if (key == "tls_server_config") read = ReadTls(reader, value, source, config);
        else if (key == "basic_auth_users") read = ReadUsers(reader, value, config);
        else if (key == "http_server_config") read = ReadServer(reader, value, config);
        else
            return reader.Fail(value, "unknown key '" + key +
                                          "'; allowed: tls_server_config, basic_auth_users, http_server_config");
        if (!read) return Failed{read.error()};
    }
    return config;
}

}  // namespace qh
