// The web configuration file read from its text, as tables: what is taken,
// and each refusal with the file, its line and what is allowed; the bcrypt
// hash's form; the Basic credentials of an Authorization header.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "http/basic_credentials.h"
#include "http/web_config.h"

namespace qh {
namespace {

// Tries the reading of the web configuration from text held in memory, the recognition of a bcrypt
// hash by its form, and the splitting of a Basic Authorization header. ParseWebConfig gets the
// text and a file name, and returns either a WebConfig or a Failure; the name serves as the folder
// for relative paths and as the start of each message. Most tests are tables of inputs with their
// expected results, so a new rule usually means a new row. The one hash here is shared: it is the
// password of the users in the configurations and the pattern from which the altered hashes are
// cut.
constexpr const char* kHash = "$2y$10$mDwo.lAisC94iLAyP81MCesa29IzH37oigHC/42V2pdJlUprsJPze";

TEST(WebConfig, AFullFileIsTakenWithPathsFromItsFolder) {
    // Mixes the ways YAML lets a text be written: bare, in double quotes and in single quotes, the
    // last also around a user name with a space. One path is absolute and two are relative.
    const std::string text = std::string(
                                 "# a comment\n"
                                 "tls_server_config:\n"
                                 "  cert_file: server.crt\n"
                                 "  key_file: /etc/ssl/private/server.key\n"
                                 "  client_ca_file: \"ca/clients.pem\"\n"
                                 "  client_auth_type: RequireAndVerifyClientCert\n"
                                 "  min_version: TLS13\n"
                                 "http_server_config:\n"
                                 "  http2: false\n"
                                 "  headers:\n"
                                 "    X-Frame-Options: deny\n"
                                 "    Strict-Transport-Security: max-age=31536000\n"
                                 "basic_auth_users:\n"
                                 "  alice: ") +
                             kHash + "\n  'bob smith': '" + kHash + "'\n";
    const Result<WebConfig, Failure> config = ParseWebConfig(text, "/etc/qh7421d/web.yml");
    ASSERT_TRUE(config.ok()) << config.error().text;
    // The sections are optional, so this has to stop the test before the lines below look inside.
    ASSERT_TRUE(config->tls);
    // A relative path is joined to the folder of the configuration file and not to the working
    // directory, while the absolute key path below stays as written.
    EXPECT_EQ(config->tls->certFile, "/etc/qh7421d/server.crt");
    EXPECT_EQ(config->tls->keyFile, "/etc/ssl/private/server.key");
    EXPECT_EQ(config->tls->clientCaFile, "/etc/qh7421d/ca/clients.pem");
    EXPECT_EQ(config->tls->clientAuth, ClientAuth::RequireAndVerifyClientCert);
    EXPECT_EQ(config->tls->minVersion, TlsVersion::Tls13);
    // The file gives no max_version, so TLS 1.3 is the upper end by default, and with min_version
    // TLS13 the range is that one version.
    EXPECT_EQ(config->tls->maxVersion, TlsVersion::Tls13);
    ASSERT_EQ(config->users.size(), 2u);
    EXPECT_EQ(config->users[1].name, "bob smith");
    EXPECT_EQ(config->users[1].hash, kHash);
    // A vector of pairs also fixes the order, so the headers are expected in the order in which
    // the file gives them.
    const std::vector<std::pair<std::string, std::string>> headers{{"X-Frame-Options", "deny"},
                                                                   {"Strict-Transport-Security", "max-age=31536000"}};
    EXPECT_EQ(config->headers, headers);
}

TEST(WebConfig, ThePackagedExampleIsTaken) {
    // The path comes from the build as a macro, so the example tested is the one in the source
    // tree and it cannot drift away from what the parser takes.
    std::ifstream file(QH_EXAMPLE_WEB_CONFIG);
    ASSERT_TRUE(file) << QH_EXAMPLE_WEB_CONFIG;
    std::ostringstream text;
    text << file.rdbuf();
    // The text is the example's, but the name is the place where it would be installed, since that
    // is what relative paths are resolved against.
    const Result<WebConfig, Failure> config = ParseWebConfig(text.str(), "/etc/qh7421d/web.yml");
    ASSERT_TRUE(config.ok()) << config.error().text;
    ASSERT_TRUE(config->tls);
    EXPECT_EQ(config->tls->certFile, "/etc/qh7421d/tls/server.crt");
    ASSERT_EQ(config->users.size(), 1u);
    EXPECT_EQ(config->users[0].name, "prometheus");
}

TEST(WebConfig, WhatLeavesTheListenerAsItWasIsTaken) {
    // An empty text, a comment alone, a section with no value, empty mappings, a header with no
    // value and a document that is just null all mean the same: nothing is set. None of them may
    // leave an empty TLS section behind, as that would read as TLS being wanted.
    for (const char* text : {"", "# nothing\n", "tls_server_config:\n", "tls_server_config: {}\nbasic_auth_users: {}\n",
                             "http_server_config:\n  headers:\n    Content-Security-Policy:\n", "---\n~\n"}) {
        const Result<WebConfig, Failure> config = ParseWebConfig(text, "web.yml");
        ASSERT_TRUE(config.ok()) << text << ": " << config.error().text;
        EXPECT_FALSE(config->tls) << text;
        EXPECT_TRUE(config->users.empty()) << text;
        EXPECT_TRUE(config->headers.empty()) << text;
    }
}

// The expected texts are starts of messages, which lets a row stop where the wording is the YAML
// library's own, as after "not YAML: ", or where an earlier row has already spelled out the rest.
TEST(WebConfig, EachRefusalNamesTheFileTheLineAndWhatIsAllowed) {
    const std::string hashLine = std::string("  alice: ") + kHash + "\n";
    struct Case {
        std::string text;
        std::string says;  // the message starts with "web.yml:"
    };
    const std::vector<Case> cases{
        {"tls_server_config:\n  cert_file: [a\n", "web.yml:3: not YAML: "},
        {"tls_server_config:\n\tcert_file: a\n", "web.yml:2: not YAML: "},
        {"a: b\n- c\n", "web.yml:2: not YAML: "},
        {"- tls_server_config\n", "web.yml:1: the file must be a mapping of keys to values"},
        {"tls_server_confg:\n  cert_file: a\n",
         "web.yml:2: unknown key 'tls_server_confg'; allowed: tls_server_config, basic_auth_users, http_server_config"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  certfile: c\n",
         "web.yml:4: unknown key 'certfile' in tls_server_config; allowed: cert_file, key_file, client_ca_file, "
         "client_auth_type, min_version, max_version"},
        {"tls_server_config:\n  cert_file: a\n", "web.yml:2: tls_server_config has cert_file but no key_file: TLS needs both"},
        {"tls_server_config:\n  key_file: a\n", "web.yml:2: tls_server_config has no cert_file"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
         "web.yml:4: 'cipher_suites' in tls_server_config is not supported"},
        {"tls_server_config:\n  cert: |\n    ----\n", "web.yml:2: 'cert' in tls_server_config (a certificate inline) is not supported: give cert_file"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: RequireClientCert\n",
         "web.yml:4: client_auth_type 'RequireClientCert' is none of NoClientCert, RequestClientCert, RequireAnyClientCert, "
         "VerifyClientCertIfGiven, RequireAndVerifyClientCert"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: RequireAndVerifyClientCert\n",
         "web.yml:4: client_auth_type RequireAndVerifyClientCert verifies client certificates and needs client_ca_file"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_ca_file: c\n",
         "web.yml:2: client_ca_file is given but client_auth_type is NoClientCert"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: TLS1.2\n",
         "web.yml:4: min_version 'TLS1.2' is none of TLS10, TLS11, TLS12, TLS13"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  max_version: TLS11\n", "web.yml:4: min_version is above max_version"},
        {"tls_server_config:\n  cert_file: a\n  key_file: b\n  cert_file: c\n", "web.yml:4: 'cert_file' is given twice in tls_server_config"},
        {"tls_server_config:\n  cert_file: [a]\n  key_file: b\n", "web.yml:2: 'cert_file' in tls_server_config must be a text"},
        {"basic_auth_users:\n  alice: hunter2\n",
         "web.yml:2: the password of user 'alice' in basic_auth_users is not a bcrypt hash ($2a$, $2b$ or $2y$, a cost of "
         "04 to 31, 60 characters); make one with 'htpasswd -nBC 10 USER' or 'mkpasswd -m bcrypt'"},
        {"basic_auth_users:\n" + hashLine + "  bob: $1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0\n",
         "web.yml:3: the password of user 'bob' in basic_auth_users is not a bcrypt hash"},
        {"basic_auth_users:\n  'a:b': " + std::string(kHash) + "\n", "web.yml:2: a user name in basic_auth_users must be a non-empty text without ':'"},
        {"basic_auth_users:\n  alice:\n", "web.yml:2: the password of user 'alice' in basic_auth_users is not a bcrypt hash"},
        {"basic_auth_users:\n" + hashLine + hashLine, "web.yml:3: 'alice' is given twice in basic_auth_users"},
        {"basic_auth_users: [alice]\n", "web.yml:1: basic_auth_users must be a mapping of keys to values"},
        {"http_server_config:\n  http2: true\n", "web.yml:2: http2 in http_server_config can only be false: this listener speaks HTTP/1.1"},
        {"http_server_config:\n  headers:\n    X-Powered-By: me\n",
         "web.yml:3: unknown header 'X-Powered-By' in headers in http_server_config; allowed: Content-Security-Policy, "
         "X-Frame-Options, X-Content-Type-Options, X-XSS-Protection, Strict-Transport-Security"},
        {"http_server_config:\n  headers:\n    X-Frame-Options: allow\n", "web.yml:3: X-Frame-Options in headers in http_server_config must be deny or sameorigin"},
        {"http_server_config:\n  headers:\n    Content-Security-Policy: \"a\\r\\nSet-Cookie: b\"\n",
         "web.yml:3: Content-Security-Policy in headers in http_server_config must be one line without control characters"},
        {"http_server_config:\n  read_timeout: 5s\n", "web.yml:2: unknown key 'read_timeout' in http_server_config; allowed: headers, http2"},
        {"rate_limit:\n  interval: 1s\n  burst: 20\n", "web.yml:2: 'rate_limit' is not carried out by this listener"},
        {"http2: false\n", "web.yml:1: 'http2' belongs in http_server_config"},
        {std::string("a: \0b\n", 6), "web.yml: holds a NUL byte"},
    };
    for (const Case& c : cases) {
        const Result<WebConfig, Failure> config = ParseWebConfig(c.text, "web.yml");
        // Has to stop the test when a text is wrongly accepted, because there is no error to read
        // in that case.
        ASSERT_FALSE(config.ok()) << c.text;
        EXPECT_EQ(config.error().kind, FailureKind::Usage) << c.text;
        // Found at position 0 means that the message starts with the expected text; what follows
        // it is left open.
        EXPECT_EQ(config.error().text.rfind(c.says, 0), 0u) << c.text << "\n  says: " << config.error().text << "\n  not: " << c.says;
        // Runs for every row, though just one contains this password: its message names the user
        // and the expected form, but must not repeat what was typed.
        EXPECT_EQ(config.error().text.find("hunter2"), std::string::npos) << "a password is never shown";
    }
}

// Only the form is judged: the prefix, the cost, the length and the characters. No password is
// hashed or compared here.
TEST(WebConfig, ABcryptHashIsKnownByItsForm) {
    const std::string good(kHash);
    struct Case {
        std::string hash;
        bool bcrypt;
    };
    // substr(7) cuts off the prefix and cost, "$2y$10$", and keeps the 53 characters of salt and
    // hash, so each row changes one thing. Costs 04 and 31 are the ends of the allowed range, with
    // 03 and 32 just outside. Lengths of 59 and 61 fail, and so does a "!" in the last place,
    // which is not in bcrypt's alphabet.
    const std::vector<Case> cases{
        {good, true},
        {"$2b$04$" + good.substr(7), true},
        {"$2a$31$" + good.substr(7), true},
        {"$2x$10$" + good.substr(7), false},  // the variant crypt(3) keeps for old broken hashes
        {"$2y$03$" + good.substr(7), false},
        {"$2y$32$" + good.substr(7), false},
        {"$2y$1a$" + good.substr(7), false},
        {good.substr(0, 59), false},
        {good + "x", false},
        {good.substr(0, 59) + "!", false},
        {"$6$salt$hash", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBcryptHash(c.hash), c.bcrypt) << c.hash;
}

TEST(BasicCredentials, AnAuthorizationHeaderGivesItsUserAndPassword) {
    struct Case {
        const char* header;
        // Empty where the header must be refused, which differs from a user or a password that is
        // present but empty.
        std::optional<std::pair<std::string, std::string>> credentials;
    };
    // The scheme's name is matched in any case, and extra spaces around the credentials are
    // allowed, but at least one must follow the scheme. The decoded text is split at its first
    // colon, so "alice:a:b" gives the password "a:b"; a user name can therefore hold no colon, in
    // line with the rule for names in the configuration.
    const std::vector<Case> cases{
        {"Basic YWxpY2U6c2VjcmV0", std::pair{"alice", "secret"}},
        {"basic  YWxpY2U6c2VjcmV0 ", std::pair{"alice", "secret"}},
        {"BASIC YWxpY2U6YTpi", std::pair{"alice", "a:b"}},       // alice:a:b
        {"Basic OnNlY3JldA==", std::pair{"", "secret"}},         // :secret
        {"Basic YWxpY2U6", std::pair{"alice", ""}},              // alice:
        {"Basic w6lsw6hvOnB3", std::pair{"\xc3\xa9l\xc3\xa8o", "pw"}},  // UTF-8
        {"Basic YWxpY2U=", std::nullopt},                         // no colon
        {"Basic YWxpY2U6c2VjcmV0=", std::nullopt},                // padding that does not fit
        {"Basic YWxp*2U6c2VjcmV0", std::nullopt},
        {"Bearer YWxpY2U6c2VjcmV0", std::nullopt},
        {"BasicYWxpY2U6c2VjcmV0", std::nullopt},
        {"Basic", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<BasicCredentials> got = ParseBasicAuthorization(c.header);
        // Once both sides are known to agree, the lines below may read the expected pair whenever
        // there is a result; a refused header goes on to the next row.
        ASSERT_EQ(got.has_value(), c.credentials.has_value()) << c.header;
        if (!got) continue;
        EXPECT_EQ(got->user, c.credentials->first) << c.header;
        EXPECT_EQ(got->password, c.credentials->second) << c.header;
    }
}

}  // namespace
}  // namespace qh
