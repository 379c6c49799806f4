// The listener in this process on 127.0.0.1, a port the system chooses:
// what each route answers, GET and HEAD only, the bounds of a request, a
// slow client dropped while others are served, event streams beside
// scrapes, and a stop that ends every stream at once.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "http/http_server.h"
#include "raw_client.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using test::Get;
using test::Exchange;
using test::RawClient;

PolledReading Reading(int device, double temperature) {
    PolledReading reading;
    reading.timeMs = 1'766'040'001'250;
    reading.device = device;
    reading.outcome = ReplyOutcome::Answered;
    reading.temperature = temperature;
    reading.humidity = 45;
    reading.roundTripMs = 11;
    return reading;
}

class Listener : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void Start(HttpServerSettings settings = {}) {
        settings.address = {"127.0.0.1", 0};
        settings.process = {1766040000, "1.0"};
        server_ = std::make_unique<HttpServer>(state_, settings);
        const Result<int, Failure> port = server_->Start();
        ASSERT_TRUE(port.ok()) << port.error().text;
        port_ = *port;
    }
    static std::string Status(const std::string& response) { return response.substr(0, response.find("\r\n")); }
    static std::string Body(const std::string& response) {
        const std::size_t at = response.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : response.substr(at + 4);
    }

    RunState state_{"COM3", {{1, "Cold room"}, {5, ""}}};
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
};

TEST_F(Listener, EachRouteAnswersWithItsTypeAndUnknownOnesAreNotFound) {
    state_.Record(Reading(1, 21.5));
    struct Case {
        const char* path;
        const char* status;
        const char* type;
        const char* inBody;
    };
    const Case cases[] = {
        {"/metrics", "HTTP/1.1 200 OK", "text/plain; version=0.0.4", "qh7421d_temperature_celsius{address=\"1\",name=\"Cold room\"} 21.5"},
        {"/api/v1/devices", "HTTP/1.1 200 OK", "application/json", "{\"line\":{\"port\":\"COM3\""},
        {"/api/v1/devices/1", "HTTP/1.1 200 OK", "application/json", "{\"address\":1,\"name\":\"Cold room\""},
        {"/api/v1/devices/5", "HTTP/1.1 200 OK", "application/json", "{\"address\":5,\"name\":null"},
        {"/api/v1/devices/1/history", "HTTP/1.1 200 OK", "application/json", "{\"address\":1,\"points\":[[1766040001250,21.5,45]]}"},
        {"/api/v1/devices/2", "HTTP/1.1 404 Not Found", "text/plain", "not found"},
        {"/api/v1/devices/2/history", "HTTP/1.1 404 Not Found", "text/plain", "not found"},
        {"/api/v1/devices/abc", "HTTP/1.1 404 Not Found", "text/plain", "not found"},
        {"/", "HTTP/1.1 200 OK", "text/html", "<html lang=\"en\">"},
        {"/index.html", "HTTP/1.1 200 OK", "text/html", "<html lang=\"en\">"},
        {"/no-such-file.js", "HTTP/1.1 404 Not Found", "text/plain", "not found"},
        {"/../../etc/passwd", "HTTP/1.1 404 Not Found", "text/plain", "not found"},
        {"/metrics?x=1", "HTTP/1.1 200 OK", "text/plain; version=0.0.4", "qh7421d_up"},
    };
    for (const Case& c : cases) {
        const std::string response = Get(port_, c.path);
        EXPECT_EQ(Status(response), c.status) << c.path;
        EXPECT_NE(response.find(std::string("Content-Type: ") + c.type), std::string::npos) << c.path << "\n" << response;
        EXPECT_NE(Body(response).find(c.inBody), std::string::npos) << c.path << "\n" << response;
    }
}

TEST_F(Listener, HealthyWhileServingReadyOnceTheFirstRoundIsDoneAndWhileTheLineIsOpen) {
    struct Case {
        const char* path;
        const char* status;
        const char* body;
    };
    const auto check = [this](const Case& c, const char* when) {
        for (const char* method : {"GET", "HEAD"}) {
            const std::string response = Exchange(port_, std::string(method) + " " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_EQ(Status(response), c.status) << method << ' ' << c.path << ' ' << when << "\n" << response;
            EXPECT_NE(response.find("Cache-Control: no-store"), std::string::npos) << c.path << "\n" << response;
            EXPECT_NE(response.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << c.path;
            EXPECT_NE(response.find("Content-Length: " + std::to_string(std::string_view(c.body).size())), std::string::npos)
                << method << ' ' << c.path << "\n" << response;
            EXPECT_EQ(Body(response), std::string(method) == "GET" ? c.body : "") << method << ' ' << c.path << ' ' << when;
        }
    };
    check({"/-/healthy", "HTTP/1.1 200 OK", "OK\n"}, "before the first round");
    check({"/-/ready", "HTTP/1.1 503 Service Unavailable", "the first round is not done\n"}, "before the first round");
    state_.Record(Reading(1, 21.5));
    state_.Record(Reading(5, 22.5));
    state_.RoundEnded({});
    check({"/-/ready", "HTTP/1.1 200 OK", "OK\n"}, "after the first round");
    for (const int device : {1, 5}) {
        PolledReading failed = Reading(device, 0);
        failed.outcome = ReplyOutcome::PortError;
        state_.Record(failed);
    }
    state_.RoundEnded({});
    check({"/-/ready", "HTTP/1.1 503 Service Unavailable", "the line is down: no poll of the latest round reached COM3\n"},
          "after a round of port errors");
    check({"/-/healthy", "HTTP/1.1 200 OK", "OK\n"}, "with the line down");
    EXPECT_NE(Body(Get(port_, "/metrics")).find("\nqh7421d_line_up{port=\"COM3\"} 0\n"), std::string::npos);
}

TEST_F(Listener, ThePageSpeaksTheLanguageTheBrowserPrefers) {
    const std::string zh = Get(port_, "/", "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8\r\n");
    EXPECT_NE(Body(zh).find("<html lang=\"zh-CN\">"), std::string::npos) << zh;
    EXPECT_NE(zh.find("Vary: Accept-Language"), std::string::npos);
    const std::string en = Get(port_, "/", "Accept-Language: en-GB,zh;q=0.5\r\n");
    EXPECT_NE(Body(en).find("<html lang=\"en\">"), std::string::npos) << en;
    EXPECT_EQ(Body(en).find("{{LANG}}"), std::string::npos);
}

TEST_F(Listener, OnlyGetAndHeadAreServed) {
    const std::string head = Exchange(port_, "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(Status(head), "HTTP/1.1 200 OK") << head;
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    EXPECT_TRUE(Body(head).empty()) << head;
    const std::string headEvents = Exchange(port_, "HEAD /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n", 3s);
    EXPECT_EQ(Status(headEvents), "HTTP/1.1 200 OK") << headEvents;
    EXPECT_TRUE(Body(headEvents).empty()) << "no stream for HEAD";
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const std::string response =
            Exchange(port_, std::string(method) + " /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
        EXPECT_EQ(Status(response), "HTTP/1.1 405 Method Not Allowed") << method << "\n" << response;
        EXPECT_NE(response.find("Allow: GET, HEAD"), std::string::npos) << method;
    }
    // A method cpp-httplib does not know is refused before any handler.
    EXPECT_EQ(Status(Exchange(port_, "BREW /metrics HTTP/1.1\r\nHost: x\r\n\r\n")), "HTTP/1.1 400 Bad Request");
}

TEST_F(Listener, RequestLinesAndHeadersBeyondTheirBoundsAreRefused) {
    // cpp-httplib 0.11.4 (Debian's): 8192 bytes for the request line and for each header line.
    EXPECT_EQ(Status(Get(port_, "/" + std::string(8100, 'a'))), "HTTP/1.1 404 Not Found") << "within the bound";
    EXPECT_EQ(Status(Get(port_, "/" + std::string(9000, 'a'))), "HTTP/1.1 414 URI Too Long");
    const std::string longHeader = Get(port_, "/metrics", "X-Long: " + std::string(9000, 'b') + "\r\n");
    EXPECT_EQ(Status(longHeader), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(Status(Get(port_, "/metrics")), "HTTP/1.1 200 OK") << "and the listener goes on";
}

TEST_F(Listener, ASlowClientIsDroppedWhileOthersAreServed) {
    RawClient slow(port_);
    ASSERT_TRUE(slow.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n"));  // and then nothing
    RawClient silent(port_);                                          // sends nothing at all
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Status(Get(port_, "/api/v1/devices")), "HTTP/1.1 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "served at once beside them";
    EXPECT_TRUE(slow.ClosedWithin(6s)) << "dropped after the request time (2 s a read)";
    EXPECT_TRUE(silent.ClosedWithin(6s));
    EXPECT_TRUE(slow.ReadUntil({}, 0ms).find("200 OK") == std::string::npos) << "never answered";
}

TEST_F(Listener, EventStreamsGetASnapshotThenEachPollAndRoundBesideScrapes) {
    constexpr int kStreams = 20;
    std::vector<std::unique_ptr<RawClient>> streams;
    for (int i = 0; i < kStreams; ++i) {
        // From two addresses: 16 connections at most from each.
        streams.push_back(std::make_unique<RawClient>(port_, i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(streams.back()->Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    for (auto& stream : streams) {
        const std::string start = stream->ReadUntil("event: snapshot\ndata: ", 5s);
        ASSERT_NE(start.find("Content-Type: text/event-stream"), std::string::npos) << start;
        ASSERT_NE(start.find("event: snapshot\ndata: {\"line\":{\"port\":\"COM3\""), std::string::npos) << start;
    }
    std::atomic<bool> polling{true};
    std::thread poller([&] {
        for (int i = 0; polling; ++i) {
            state_.Record(Reading(1, 20 + i));
            state_.Record(Reading(5, 30 + i));
            state_.RoundEnded({});
            std::this_thread::sleep_for(20ms);
        }
    });
    // Scrapes are served while every stream is open.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Status(Get(port_, "/metrics")), "HTTP/1.1 200 OK") << i;
    for (auto& stream : streams) {
        const std::string seen = stream->ReadUntil("event: line\ndata: {\"port\":\"COM3\",\"rounds\":", 5s);
        EXPECT_NE(seen.find("event: reading\ndata: {\"address\":1,"), std::string::npos) << seen;
        EXPECT_NE(seen.find("event: reading\ndata: {\"address\":5,"), std::string::npos) << seen;
    }
    polling = false;
    poller.join();

    // More streams than allowed: the rest are turned away, scrapes still served.
    std::vector<std::unique_ptr<RawClient>> more;
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<RawClient>(port_, "127.0.0.4"));
        more.back()->Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    int refused = 0;
    for (auto& stream : more)
        refused += stream->ReadUntil("\r\n", 5s).rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
    EXPECT_EQ(refused, 2) << "24 streams at most";
    EXPECT_EQ(Status(Get(port_, "/metrics")), "HTTP/1.1 200 OK");

    const auto before = std::chrono::steady_clock::now();
    server_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s) << "the stop does not wait for the streams' deadlines";
    for (auto& stream : streams) EXPECT_TRUE(stream->ClosedWithin(1s));
}

TEST_F(Listener, AQuietStreamSaysItIsAlive) {
    server_->Stop();
    server_.reset();
    HttpServerSettings settings;
    settings.keepAliveComment = 200ms;
    RunState fresh("COM3", {{1, ""}});
    settings.address = {"127.0.0.1", 0};
    HttpServer server(fresh, settings);
    const Result<int, Failure> port = server.Start();
    ASSERT_TRUE(port.ok());
    RawClient stream(*port);
    stream.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(stream.ReadUntil(": keep-alive\n\n", 3s).find(": keep-alive\n\n"), std::string::npos);
}

TEST_F(Listener, AnAddressInUseIsRefusedWithTheSystemsReason) {
    RunState other("COM4", {});
    HttpServerSettings settings;
    settings.address = {"127.0.0.1", port_};
    HttpServer second(other, settings);
    const Result<int, Failure> started = second.Start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().kind, FailureKind::Output);
    EXPECT_EQ(started.error().text, "cannot listen on 127.0.0.1:" + std::to_string(port_) + ": Address already in use");
    settings.address = {"no-such-host.invalid", 9421};
    HttpServer unknown(other, settings);
    const Result<int, Failure> resolved = unknown.Start();
    ASSERT_FALSE(resolved.ok());
    EXPECT_NE(resolved.error().text.find("cannot listen on no-such-host.invalid:9421: "), std::string::npos) << resolved.error().text;
}

}  // namespace
}  // namespace qh
