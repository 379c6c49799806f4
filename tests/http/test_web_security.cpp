// The listener in this process with a web configuration, asked by curl and
// scraped by a real Prometheus: TLS with a throwaway CA made here by openssl
// (server and client certificates in a temporary folder), basic
// authentication against bcrypt hashes made here by crypt, plain HTTP to
// the TLS port, client certificates, and the file read again while it serves.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "http/http_server.h"
#include "raw_client.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

// An exitCode of -1 stands for a program that did not start, ran out of time or crashed; in the
// first two cases `out` and `err` stay empty.
struct Ran {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A program run to its end, within 20 s.
Ran RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    Ran ran;
    if (!process.waitForStarted(5000)) return ran;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return ran;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // and cannot pass for a 0.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput().toStdString();
    ran.err = process.readAllStandardError().toStdString();
    return ran;
}

// A bcrypt hash of `password` at the lowest cost, made by the system's crypt.
std::string Bcrypt(const char* password) {
    // A fresh random salt goes into each hash, so two calls with the same password give different
    // texts that both verify. An empty result means that crypt failed.
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt)) return {};
    crypt_data data{};
    // `hash` points into `data`, a local; the returned std::string takes a copy while it still
    // exists.
    const char* hash = crypt_rn(password, salt, &data, sizeof data);
    return hash ? hash : "";
}

// The assertion ends this helper only. A caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE, as Issued does. Existing content is replaced, which the tests use to
// change web.yml under a running listener.
void Write(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

using Clock = std::chrono::steady_clock;

// "HTTP/1.1 200 OK\r\nHost: x" gives "HTTP/1.1 200 OK". Without a line end the whole text comes
// back, so an empty answer stays empty and fails a comparison with a status.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// A TLS client that sends exactly the bytes a test gives, from an address of
// 127/8, on one connection: a slow head, a kept-alive connection's requests.
// It trusts any certificate (what is tested is the listener's guard).
class TlsClient {
public:
    // Nothing is thrown on failure: the caller asks Connected() for the TCP connection and
    // Secured() for the finished handshake. With `handshake` false no TLS object is made, and the
    // listener waits for a handshake that does not come.
    explicit TlsClient(int port, const std::string& from = "127.0.0.1", bool handshake = true) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const timeval limit{5, 0};  // every read and write of the client waits at most this
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The local port stays 0, so the system picks one. Binding to `from` makes the listener
        // see that address as the peer, which lets one process act as several clients.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
            return;
        connected_ = true;
        if (!handshake) return;
        // No verify mode is set, and OpenSSL's default for a client completes the handshake
        // whatever certificate it is shown.
        ctx_ = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        // SSL_connect returns 1 only for a completed handshake. After any other result `secured_`
        // stays false, and Send and ReadUntil do nothing.
        secured_ = SSL_connect(ssl_) == 1;
    }
    // SSL_set_fd does not hand the descriptor over to the SSL object, so it is closed here
    // separately. No TLS close message is sent first: the connection simply ends.
    ~TlsClient() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }
    // A copy would free the same SSL objects and close the same descriptor a second time.
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool Connected() const { return connected_; }
    bool Secured() const { return secured_; }
    // With OpenSSL's default mode on a blocking socket, SSL_write succeeds only once all the bytes
    // are written, so a positive result means the whole text went out.
    bool Send(const std::string& bytes) { return secured_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0; }
    // What arrives until `until` is in it, the connection ends, or 5 s pass.
    std::string ReadUntil(const std::string& until) {
        const auto deadline = Clock::now() + 5s;
        char buffer[4096];
        // Bytes left over from an earlier read are searched first, so an answer that has already
        // arrived needs no further read.
        while (secured_ && received_.find(until) == std::string::npos && Clock::now() < deadline) {
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        // All that was received is handed out, including bytes after `until`, and the buffer
        // starts empty for the next answer. The clear() is needed because a moved-from string has
        // no promised content.
        std::string got = std::move(received_);
        received_.clear();
        return got;
    }
    // Whether the listener ended the connection within `limit`, TLS or not (reading what comes).
    bool EndedWithin(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        char buffer[4096];
        while (Clock::now() < deadline) {
            // A client without a finished handshake reads the bare socket. What arrives is kept,
            // so a test can call this first and then look at Received() for the listener's last
            // answer.
            const int n = ssl_ && secured_ ? SSL_read(ssl_, buffer, sizeof buffer) : static_cast<int>(recv(fd_, buffer, sizeof buffer, 0));
            // On a TLS connection SSL_ERROR_WANT_READ means that the socket's read limit passed
            // with the connection still open, which counts as not ended. A close or another error
            // counts as ended.
            if (n <= 0) return n == 0 || !ssl_ || SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }
    const std::string& Received() const { return received_; }

private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
    bool secured_ = false;
    // Shared by both readers: ReadUntil empties it when it returns, while EndedWithin only appends
    // to it.
    std::string received_;
};

// Every test gets its own folder, certificates and state. SetUp makes the certificates but no
// listener; a test calls Start with the web configuration it needs, and Curl then asks the port
// which Start stored.
class WebSecurityListener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "openssl and curl are needed (Debian's openssl, curl)";
        // Two CAs, a server certificate from each (for 127.0.0.1), and a client certificate from the first.
        ASSERT_NO_FATAL_FAILURE(Authority("ca"));
        // The second authority supplies what is foreign to the first: a client certificate the
        // listener must refuse, and a server certificate by which a reload can be seen.
        ASSERT_NO_FATAL_FAILURE(Authority("ca2"));
        ASSERT_NO_FATAL_FAILURE(Issued("server", "ca", "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"));
        ASSERT_NO_FATAL_FAILURE(Issued("server2", "ca2", "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"));
        ASSERT_NO_FATAL_FAILURE(Issued("client", "ca", "extendedKeyUsage=clientAuth\n"));
    }
    // Prometheus is the one separate process that outlives a test's body. It is asked to end,
    // killed after 10 s if it does not, and waited for before its storage folder is removed.
    void TearDown() override {
        if (prometheus_.state() != QProcess::NotRunning) {
            prometheus_.terminate();
            if (!prometheus_.waitForFinished(10000)) prometheus_.kill();
            prometheus_.waitForFinished(5000);
        }
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // A failed openssl run prints its arguments and its own error text, so a missing option or
    // file shows up here and not later as a failed handshake.
    void OpenSsl(const QStringList& args) {
        const Ran ran = RunProgram(QStringLiteral("openssl"), args);
        ASSERT_EQ(ran.exitCode, 0) << args.join(' ').toStdString() << "\n" << ran.err;
    }
    // EC keys: quick to make and to sign with.
    void Authority(const char* name) {
        // `req -x509` makes the key and a self-signed certificate in one step, as <name>.key and
        // <name>.crt. Issued signs with the first, and curl trusts the second.
        OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                 "-subj", QStringLiteral("/CN=qh7421d test %1").arg(name), "-keyout", Path(name) + ".key", "-out",
                 Path(name) + ".crt"});
    }
    // Works in three steps: the extension file, a key with its signing request, then the
    // authority's signature. The authority must have been made before. The result is <name>.key
    // and <name>.crt.
    void Issued(const char* name, const char* authority, const std::string& extensions) {
        const QString ext = Path(name) + ".ext";
        ASSERT_NO_FATAL_FAILURE(Write(ext, extensions));
        OpenSsl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                 QStringLiteral("/CN=%1").arg(name), "-keyout", Path(name) + ".key", "-out", Path(name) + ".csr"});
        // The extensions are given here because `x509 -req` does not take them over from the
        // request by default. -CAcreateserial makes the authority's serial file when there is none
        // yet.
        OpenSsl({"x509", "-req", "-in", Path(name) + ".csr", "-CA", Path(authority) + ".crt", "-CAkey",
                 Path(authority) + ".key", "-CAcreateserial", "-days", "1", "-extfile", ext, "-out", Path(name) + ".crt"});
    }

    // The listener started on 127.0.0.1 with the web configuration `web`.
    Result<int, Failure> Start(const std::string& web, HttpServerSettings settings = {}) {
        // web.yml lies beside the certificates, so configurations can name them by bare file name.
        Write(Path("web.yml"), web);
        // Address, process and webConfigFile are set here whatever the caller passed; the other
        // settings, such as requestTime, workers and limits, are the caller's. Port 0 lets the
        // system choose.
        settings.address = {"127.0.0.1", 0};
        settings.process = {1766040000, "1.0"};
        settings.webConfigFile = Path("web.yml").toStdString();
        // A second Start in the same test replaces the listener, and the earlier one is destroyed.
        // On failure `port_` keeps its former value, so a test checks the result before it calls
        // Curl.
        server_ = std::make_unique<HttpServer>(state_, settings);
        Result<int, Failure> port = server_->Start();
        if (port) port_ = *port;
        return port;
    }
    // curl's exit code and what it wrote: the status code, then the headers.
    Ran Curl(QStringList args, const char* path = "/metrics") {
        // The body is dropped, the headers go to stdout, and -w adds a line such as "status 200"
        // once the transfer is over. With no HTTP answer curl writes "status 000". Its own limit
        // of 5 s lies well inside RunProgram's 20 s.
        args << "-sS" << "--max-time" << "5" << "-o" << "/dev/null" << "-D" << "-" << "-w" << "status %{http_code}\n"
             << QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(QString::fromUtf8(path));
        return RunProgram(QStringLiteral("curl"), args);
    }
    // Returns a new list on each call, so a test can append options with << without changing
    // another request.
    QStringList TrustingCa(const char* ca = "ca") const { return {"--cacert", Path(ca) + ".crt"}; }

    std::string TlsWith(const std::string& users, const std::string& extra = {}) const {
        return "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n" + extra + "basic_auth_users:\n" + users;
    }

    QTemporaryDir dir_;
    RunState state_{"COM3", {{1, "Cold room"}}};
    // Members are destroyed in reverse order, so the listener goes before `state_` and before the
    // folder with its files.
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
    QProcess prometheus_;
};

TEST_F(WebSecurityListener, HttpsAnswersTheRightPasswordAndRefusesTheRest) {
    const Result<int, Failure> started = Start(TlsWith("  alice: " + Bcrypt("right") + "\n"));
    ASSERT_TRUE(started.ok()) << started.error().text;
    EXPECT_TRUE(server_->Protection().tls);
    EXPECT_TRUE(server_->Protection().passwords);

    const Ran right = Curl(TrustingCa() << "-u" << "alice:right");
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_NE(right.out.find("status 200"), std::string::npos) << right.out;
    // Every route, the health one too, as the exporters guard theirs.
    for (const char* path : {"/metrics", "/", "/api/v1/devices", "/-/healthy", "/nowhere"}) {
        // "/nowhere" has no route and still must give 401, not 404: the password is asked for
        // before the path is looked at, so a stranger does not learn which paths exist.
        const Ran none = Curl(TrustingCa(), path);
        EXPECT_NE(none.out.find("status 401"), std::string::npos) << path << ": " << none.out;
        EXPECT_NE(none.out.find("WWW-Authenticate: Basic realm=\"qh7421d\"\r\n"), std::string::npos) << none.out;
    }
    // In turn: a wrong password, an empty one, an unknown user with alice's password, and the
    // right password with a space after it, which shows that the comparison is exact.
    for (const char* wrong : {"alice:wrong", "alice:", "bob:right", "alice:right "}) {
        const Ran refused = Curl(TrustingCa() << "-u" << wrong);
        EXPECT_NE(refused.out.find("status 401"), std::string::npos) << wrong << ": " << refused.out;
        EXPECT_NE(refused.out.find("WWW-Authenticate: Basic realm=\"qh7421d\""), std::string::npos) << refused.out;
    }
    // The verified pair is taken again from the cache: still right, and a wrong one after it still wrong.
    EXPECT_NE(Curl(TrustingCa() << "-u" << "alice:right").out.find("status 200"), std::string::npos);
    EXPECT_NE(Curl(TrustingCa() << "-u" << "alice:wrong").out.find("status 401"), std::string::npos);

    // Without the CA curl does not trust the listener.
    const Ran untrusted = Curl({"-u", "alice:right"});
    EXPECT_EQ(untrusted.exitCode, 60) << untrusted.err;  // the peer's certificate was not verified

    // Plain HTTP to the TLS port gets no answer: the connection is closed.
    test::RawClient plain(port_);
    ASSERT_TRUE(plain.Connected());
    ASSERT_TRUE(plain.Send("GET /metrics HTTP/1.1\r\nHost: x\r\nAuthorization: Basic YWxpY2U6cmlnaHQ=\r\n\r\n"));
    EXPECT_TRUE(plain.ClosedWithin(5s));
    // Bytes that are not HTTP, such as a TLS alert, may come back before the close. So the test
    // asks only that no HTTP status line is among them.
    const std::string answered = test::Exchange(port_, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 5s);
    EXPECT_EQ(answered.find("HTTP/1.1"), std::string::npos) << answered;
}

TEST_F(WebSecurityListener, ARequiredClientCertificateThatIsMissingOrForeignIsRefused) {
    const Result<int, Failure> started =
        Start("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n  client_ca_file: ca.crt\n"
              "  client_auth_type: RequireAndVerifyClientCert\n");
    ASSERT_TRUE(started.ok()) << started.error().text;
    // No users are configured, so the client certificate is the only guard in this test.
    EXPECT_FALSE(server_->Protection().passwords);

    const Ran missing = Curl(TrustingCa());
    // With TLS 1.3 a client can finish its side of the handshake before the listener refuses it,
    // so curl may fail at different points. The test asks for any failure and not for one exit
    // code.
    EXPECT_NE(missing.exitCode, 0) << missing.out;
    EXPECT_EQ(missing.out.find("status 200"), std::string::npos) << missing.out;
    // A certificate from another CA (the second server's) is not one the listener takes.
    const Ran foreign = Curl(TrustingCa() << "--cert" << Path("server2.crt") << "--key" << Path("server2.key"));
    EXPECT_NE(foreign.exitCode, 0) << foreign.out;
    const Ran given = Curl(TrustingCa() << "--cert" << Path("client.crt") << "--key" << Path("client.key"));
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(given.out.find("status 200"), std::string::npos) << given.out;
}

TEST_F(WebSecurityListener, AReadAgainFileServesNewConnectionsAndABrokenOneKeepsTheOldOne) {
    const Result<int, Failure> started = Start(TlsWith("  alice: " + Bcrypt("one") + "\n"));
    ASSERT_TRUE(started.ok()) << started.error().text;
    ASSERT_NE(Curl(TrustingCa() << "-u" << "alice:one").out.find("status 200"), std::string::npos);

    // A new password, and a certificate from the second CA.
    Write(Path("web.yml"), "tls_server_config:\n  cert_file: server2.crt\n  key_file: server2.key\nbasic_auth_users:\n"
                           "  alice: " + Bcrypt("two") + "\n");
    // The same listener goes on with the same port; only web.yml has changed. Each curl run opens
    // a new connection, so it meets the configuration in force at that moment.
    const Result<void, Failure> reloaded = server_->ReloadWebConfig();
    ASSERT_TRUE(reloaded.ok()) << reloaded.error().text;
    EXPECT_NE(Curl(TrustingCa("ca2") << "-u" << "alice:two").out.find("status 200"), std::string::npos);
    // "alice:one" was accepted just before the reload. If a pair verified under the old file were
    // still remembered, this request would give 200.
    EXPECT_NE(Curl(TrustingCa("ca2") << "-u" << "alice:one").out.find("status 401"), std::string::npos);
    EXPECT_EQ(Curl(TrustingCa("ca") << "-u" << "alice:two").exitCode, 60) << "the first certificate is no longer served";

    // Broken files: refused with why; what is in force stays.
    struct Broken {
        // `says` has to follow the path of web.yml directly, so it begins with ":5:" or ":4:"
        // where a line is to blame and with ": " where none is named. Wrong content is Usage; a
        // file that cannot be read is Output.
        std::string text;
        FailureKind kind;
        std::string says;
    };
    const std::vector<Broken> broken{
        {TlsWith("  alice: two\n"), FailureKind::Usage, ":5: the password of user 'alice' in basic_auth_users is not a bcrypt hash"},
        {TlsWith("  alice: " + Bcrypt("three") + "\n", "  cert_fil: x\n"), FailureKind::Usage, ":4: unknown key 'cert_fil'"},
        {"tls_server_config:\n  cert_file: missing.crt\n  key_file: server.key\n", FailureKind::Output,
         ": cannot read cert_file " + Path("missing.crt").toStdString() + ": No such file or directory"},
        {"tls_server_config:\n  cert_file: server.key\n  key_file: server.key\n", FailureKind::Usage,
         ": cert_file " + Path("server.key").toStdString() + " is no PEM certificate that can be used"},
        {"tls_server_config:\n  cert_file: server.crt\n  key_file: client.key\n", FailureKind::Usage,
         ": key_file " + Path("client.key").toStdString() + " is not the key of cert_file"},
        {"basic_auth_users:\n  alice: " + Bcrypt("four") + "\n", FailureKind::Usage, ": TLS is turned off there, which takes a restart"},
    };
    for (const Broken& b : broken) {
        Write(Path("web.yml"), b.text);
        const Result<void, Failure> refused = server_->ReloadWebConfig();
        ASSERT_FALSE(refused.ok()) << b.text;
        EXPECT_EQ(refused.error().kind, b.kind) << refused.error().text;
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // text begins with this prefix.
        EXPECT_EQ(refused.error().text.rfind(Path("web.yml").toStdString() + b.says, 0), 0u) << refused.error().text;
        EXPECT_NE(refused.error().text.find("; the web configuration in force is kept"), std::string::npos) << refused.error().text;
        // Checked after each refusal, for both halves: the second CA's certificate and the
        // password "two". The second row, for example, holds a valid hash of "three", so a file
        // taken over in part would show here.
        EXPECT_NE(Curl(TrustingCa("ca2") << "-u" << "alice:two").out.find("status 200"), std::string::npos) << b.text;
    }
    // A file that has gone is reported without the path as a prefix, since there is no content to
    // point at, and with the Output kind.
    QFile::remove(Path("web.yml"));
    const Result<void, Failure> gone = server_->ReloadWebConfig();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, FailureKind::Output);
    EXPECT_EQ(gone.error().text.rfind("cannot read the web configuration " + Path("web.yml").toStdString() +
                                          ": No such file or directory",
                                      0),
              0u)
        << gone.error().text;
}

TEST_F(WebSecurityListener, AFileThatCannotBeUsedFailsTheStartWithItsKind) {
    const Result<int, Failure> bad = Start("tls_server_config:\n  cert_file: server.crt\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, FailureKind::Usage);
    EXPECT_EQ(bad.error().text, Path("web.yml").toStdString() +
                                    ":2: tls_server_config has cert_file but no key_file: TLS needs both");

    // Start cannot be used here, as it writes web.yml and points the settings at it. This listener
    // is built by hand with a path at which no file was made.
    HttpServerSettings settings;
    settings.address = {"127.0.0.1", 0};
    settings.webConfigFile = Path("nowhere.yml").toStdString();
    HttpServer server(state_, settings);
    const Result<int, Failure> unreadable = server.Start();
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().kind, FailureKind::Output);
    EXPECT_EQ(unreadable.error().text, "cannot read the web configuration " + settings.webConfigFile + ": No such file or directory");

    // Passwords alone, on plain HTTP: the file's headers come with every answer, 401 too.
    const Result<int, Failure> plain = Start("basic_auth_users:\n  alice: " + Bcrypt("pw") +
                                             "\nhttp_server_config:\n  headers:\n    X-Frame-Options: deny\n"
                                             "    X-Content-Type-Options: nosniff\n");
    // The configuration has no tls_server_config, so the requests below go over plain HTTP with
    // test::Get. This Start also replaces the listener that failed above.
    ASSERT_TRUE(plain.ok()) << plain.error().text;
    const std::string refused = test::Get(port_, "/metrics");
    EXPECT_EQ(refused.rfind("HTTP/1.1 401", 0), 0u) << refused;
    EXPECT_NE(refused.find("X-Frame-Options: deny\r\n"), std::string::npos) << refused;
    // The first and the last occurrence being at the same place means that the header is not sent
    // twice; a second copy would make the two positions differ.
    EXPECT_EQ(refused.find("nosniff"), refused.rfind("nosniff")) << "nosniff once: " << refused;
    const std::string served = test::Get(port_, "/metrics", "Authorization: Basic YWxpY2U6cHc=\r\n");
    EXPECT_EQ(served.rfind("HTTP/1.1 200", 0), 0u) << served;
}

TEST_F(WebSecurityListener, PrometheusScrapesOverTlsWithBasicAuth) {
    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    if (prometheus.isEmpty()) GTEST_SKIP() << "prometheus is not installed (Debian's prometheus)";
    const Result<int, Failure> started = Start(TlsWith("  scraper: " + Bcrypt("s3cret") + "\n"));
    ASSERT_TRUE(started.ok()) << started.error().text;
    // Prometheus' own port: one the system gave a listener here a moment ago.
    int webPort = 0;
    {
        // The probe is destroyed at the end of this block, before Prometheus is started on the
        // port it was given.
        HttpServerSettings settings;
        settings.address = {"127.0.0.1", 0};
        RunState other{"COM9", {}};
        HttpServer probe(other, settings);
        const Result<int, Failure> free = probe.Start();
        ASSERT_TRUE(free.ok());
        webPort = *free;
    }
    // The scrape timeout is set along with the interval because Prometheus refuses a timeout
    // longer than the interval, and its default is 10 s. The short interval brings the first
    // result quickly.
    Write(Path("prometheus.yml"),
          QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
                         "  - job_name: qh7421d\n    scheme: https\n"
                         "    tls_config:\n      ca_file: %1\n"
                         "    basic_auth:\n      username: scraper\n      password: s3cret\n"
                         "    static_configs:\n      - targets: ['127.0.0.1:%2']\n")
              .arg(Path("ca.crt"))
              .arg(port_)
              .toStdString());
    // Both output channels go into one, so the message of the last check shows all that Prometheus
    // wrote.
    prometheus_.setProcessChannelMode(QProcess::MergedChannels);
    prometheus_.start(prometheus, {QStringLiteral("--config.file=") + Path("prometheus.yml"),
                                   QStringLiteral("--storage.tsdb.path=") + Path("tsdb"),
                                   QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
    ASSERT_TRUE(prometheus_.waitForStarted());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string up;
    while (std::chrono::steady_clock::now() < deadline) {
        // Prometheus keeps a connection open unless told: the answer ends when it closes.
        up = test::Get(webPort, "/api/v1/query?query=up%7Bjob%3D%22qh7421d%22%7D", "Connection: close\r\n");
        // The query API gives a sample as a time and a quoted value, so `,"1"]` is the end of an
        // `up` of 1. A failed scrape gives "0", and before the first scrape the result is empty;
        // both lead to another try.
        if (up.find(",\"1\"]") != std::string::npos) break;
        QThread::msleep(200);
    }
    EXPECT_NE(up.find(",\"1\"]"), std::string::npos) << "the target is up: " << up << prometheus_.readAll().toStdString();
}

// Over TLS as over plain HTTP: the handshake and the head under one
// deadline, held by the waiter's thread and not by a worker, while scrapes
// are answered.
TEST_F(WebSecurityListener, SlowTlsHandshakesAndHeadsAreCutAtTheirDeadlineWhileScrapesAreAnswered) {
    HttpServerSettings settings;
    // One second for handshake and head, and two workers against twelve slow connections: if a
    // slow client held a worker, the scrapes below would stall.
    settings.requestTime = 1s;
    settings.workers = 2;
    const Result<int, Failure> started = Start("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n", settings);
    ASSERT_TRUE(started.ok()) << started.error().text;
    // More of each than workers, from three addresses: heads a byte at a
    // time after a handshake, and connections that never begin theirs.
    std::vector<std::unique_ptr<TlsClient>> heads;
    std::vector<std::unique_ptr<TlsClient>> silent;
    for (int i = 0; i < 6; ++i) {
        const std::string from = "127.0.0." + std::to_string(10 + i % 3);
        heads.push_back(std::make_unique<TlsClient>(port_, from));
        ASSERT_TRUE(heads.back()->Secured());
        silent.push_back(std::make_unique<TlsClient>(port_, from, false));
        ASSERT_TRUE(silent.back()->Connected());
    }
    // There is no blank line in this text, even where it would repeat, so the head is never
    // complete. At one byte per round of at least 100 ms, the rounds do not even get past the
    // request line.
    const std::string head = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    const auto begun = Clock::now();
    std::vector<std::string> answered;
    // 1.5 s reaches beyond the deadline of 1 s, so scrapes are made both while the slow clients
    // are held and after they are due to be cut.
    for (std::size_t at = 0; Clock::now() - begun < 1500ms; ++at) {
        // The result of Send is not looked at, because in the later rounds the listener may
        // already have ended these connections.
        for (auto& client : heads) client->Send(std::string(1, head[at % head.size()]));
        // A new client for every round, so each scrape needs a handshake of its own beside the
        // stalled ones.
        TlsClient scrape(port_);
        scrape.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        answered.push_back(StatusLine(scrape.ReadUntil("\r\n")));
        std::this_thread::sleep_for(100ms);
    }
    for (const std::string& status : answered) EXPECT_EQ(status, "HTTP/1.1 200 OK") << "a TLS scrape beside 12 slow clients";
    for (auto& client : heads) {
        // EndedWithin has to run before Received is read, since it collects the 408 that the
        // listener sends before it closes.
        EXPECT_TRUE(client->EndedWithin(2s)) << "a slow head cut at its deadline";
        EXPECT_EQ(StatusLine(client->Received()), "HTTP/1.1 408 Request Timeout");
    }
    for (auto& client : silent) EXPECT_TRUE(client->EndedWithin(2s)) << "a handshake never begun, cut at the deadline";
}

TEST_F(WebSecurityListener, TlsHeadsBeyondTheirBoundsAndAnAddressBeyondItsSlotsAreRefused) {
    HttpServerSettings settings;
    // The fourth connection from one address is the first to be refused.
    settings.limits.perAddress = 3;
    settings.requestTime = 10s;  // the held ones stay held while the rest is asked
    const Result<int, Failure> started = Start("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n", settings);
    ASSERT_TRUE(started.ok()) << started.error().text;
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "X-Line: " + std::to_string(i) + "\r\n";
        return text;
    };
    struct Case {
        std::string head;
        std::string status;
    };
    // The Host line counts too: 100 extra lines make 101 headers, which is refused, and 99 make
    // 100, which is served. The middle case has a single header that is too long by itself.
    const std::vector<Case> cases{
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n" + lines(100) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"GET /metrics HTTP/1.1\r\nX-Long: " + std::string(40000, 'a') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n" + lines(99) + "\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        // The client is closed at the end of each pass, so these cases do not add up against the
        // three slots of 127.0.0.1.
        TlsClient client(port_);
        ASSERT_TRUE(client.Secured());
        client.Send(c.head);
        EXPECT_EQ(StatusLine(client.ReadUntil("\r\n")), c.status) << c.head.size() << " bytes";
    }
    // Three held from 127.0.0.2: a fourth from there is closed before its handshake, another address is served.
    std::vector<std::unique_ptr<TlsClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TlsClient>(port_, "127.0.0.2"));
        ASSERT_TRUE(held.back()->Secured());
        // The request line alone leaves the head unfinished, so each connection stays open and
        // keeps its slot.
        ASSERT_TRUE(held.back()->Send("GET /metrics HTTP/1.1\r\n"));
    }
    TlsClient fourth(port_, "127.0.0.2");
    // The system may complete the TCP connection before the listener turns it away, so the test
    // looks at the handshake and not at Connected().
    EXPECT_FALSE(fourth.Secured()) << "a fourth connection from 127.0.0.2";
    TlsClient other(port_, "127.0.0.3");
    other.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusLine(other.ReadUntil("\r\n")), "HTTP/1.1 200 OK") << "another address meanwhile";
    for (auto& client : held) {
        // The missing rest of the head completes the request begun above, which shows that
        // refusing the fourth connection did not disturb the first three.
        ASSERT_TRUE(client->Send("Host: x\r\n\r\n"));
        EXPECT_EQ(StatusLine(client->ReadUntil("\r\n")), "HTTP/1.1 200 OK") << "the held ones are served";
    }
}

// A scrape over TLS costs no handshake when its connection is kept, as
// Prometheus keeps it; a stream or a client's "close" still ends it.
TEST_F(WebSecurityListener, ATlsConnectionIsKeptForItsNextRequests) {
    const Result<int, Failure> started = Start("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n");
    ASSERT_TRUE(started.ok()) << started.error().text;
    TlsClient client(port_);
    ASSERT_TRUE(client.Secured());
    // All three requests use the one client, so a listener that closed after an answer would fail
    // the next round.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.Send("GET /-/healthy HTTP/1.1\r\nHost: x\r\n\r\n")) << "request " << i;
        // Reading up to "OK\n", the end of the body, takes the whole answer out of the buffer, so
        // the next round starts with its own status line.
        const std::string answer = client.ReadUntil("OK\n");
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK") << "request " << i;
        EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
    }
    // Two pipelined at once: both answered, the second closing.
    ASSERT_TRUE(client.Send("GET /-/healthy HTTP/1.1\r\nHost: x\r\n\r\nGET /-/ready HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    // Reads both answers up to the close that the second request asked for, and leaves them in
    // Received().
    EXPECT_TRUE(client.EndedWithin(5s));
    const std::string both = client.Received();
    EXPECT_EQ(StatusLine(both), "HTTP/1.1 200 OK") << both;
    EXPECT_NE(both.find("Connection: close"), std::string::npos) << both;
    // The first "HTTP/1.1" fills positions 0 to 7, so a search from 8 can find only a later status
    // line.
    EXPECT_NE(both.find("HTTP/1.1", 8), std::string::npos) << "the second answered too: " << both;
}

}  // namespace
}  // namespace qh
