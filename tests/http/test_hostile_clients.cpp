// The listener in this process against hostile clients on 127/8 (each
// address of it is this machine's on Linux, and the listener tells them
// apart): a head sent a byte at a time is cut at its deadline while scrapes
// are answered, more such heads than workers hold none of them, a head
// beyond its bounds is refused and closed, one address cannot hold more than
// its slots while another is served, and an event stream whose client never
// reads is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/http_server.h"
#include "raw_client.h"

namespace qh {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using Clock = std::chrono::steady_clock;

std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

class HostileClients : public ::testing::Test {
protected:
    void Start(HttpServerSettings settings) {
        settings.address = {"127.0.0.1", 0};
        settings.process = {1766040000, "1.0"};
        server_ = std::make_unique<HttpServer>(state_, settings);
        const Result<int, Failure> port = server_->Start();
        ASSERT_TRUE(port.ok()) << port.error().text;
        port_ = *port;
    }
    // A scrape from `from`: its status line, or empty when none came in 2 s.
    std::string Scrape(const std::string& from = "127.0.0.1") {
        RawClient client(port_, from);
        if (!client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")) return {};
        return StatusLine(client.ReadUntil("\r\n", 2s));
    }

    RunState state_{"COM3", {{1, "Cold room"}}};
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
};

TEST_F(HostileClients, AHeadSentAByteAtATimeIsCutAtItsDeadlineWhileScrapesAreAnswered) {
    HttpServerSettings settings;
    settings.requestTime = 1s;
    settings.workers = 4;
    Start(settings);
    // More slow heads than workers, from three addresses: none holds a worker.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 12; ++i) slow.push_back(std::make_unique<RawClient>(port_, "127.0.0." + std::to_string(10 + i % 3)));
    const std::string head = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    const auto started = Clock::now();
    std::vector<std::string> answered;
    for (std::size_t at = 0; Clock::now() - started < 1500ms; ++at) {
        for (auto& client : slow) client->Send(std::string(1, head[at % head.size()]));
        answered.push_back(Scrape());
        std::this_thread::sleep_for(100ms);
    }
    for (const std::string& status : answered) EXPECT_EQ(status, "HTTP/1.1 200 OK") << "a scrape beside 12 slow heads";
    for (auto& client : slow) {
        EXPECT_TRUE(client->ClosedWithin(2s)) << "cut at the deadline of the whole head, though each byte came in time";
        EXPECT_EQ(StatusLine(client->ReadUntil({}, 0ms)), "HTTP/1.1 408 Request Timeout");
    }
}

TEST_F(HostileClients, AHeadBeyondItsBoundsIsRefusedAndItsConnectionClosed) {
    Start({});
    const std::string get = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
    auto lines = [](int count, const std::string& line) {
        std::string text;
        for (int i = 0; i < count; ++i) text += line;
        return text;
    };
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"99 more header lines: within the bound", get + lines(99, "X-A: b\r\n") + "\r\n", "HTTP/1.1 200 OK"},
        {"101 header lines", get + lines(100, "X-A: b\r\n") + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"200,000 header lines, sent at once", get + lines(200000, "X-A: b\r\n"), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"5 lines of 8000 bytes: 40 KB of head", get + lines(5, "X-L: " + std::string(8000, 'v') + "\r\n") + "\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"one line of a megabyte", "GET /" + std::string(1 << 20, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases) {
        RawClient client(port_);
        client.Send(c.request);  // may stop short once refused
        EXPECT_TRUE(client.ClosedWithin(5s)) << c.what;
        EXPECT_EQ(StatusLine(client.ReadUntil({}, 0ms)), c.status) << c.what;
    }
    EXPECT_EQ(Scrape(), "HTTP/1.1 200 OK") << "and the listener goes on";
}

TEST_F(HostileClients, OneAddressHoldsItsSlotsWhileAnotherIsServed) {
    HttpServerSettings settings;
    settings.limits.perAddress = 3;
    // Time for a busy machine's low-priority listener to take the held ones
    // before their heads are late.
    settings.requestTime = std::chrono::seconds(10);
    Start(settings);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(port_, "127.0.0.2"));
        ASSERT_TRUE(held.back()->Send("GET /metrics HTTP/1.1\r\n"));  // and no more, for now
    }
    // The slots are taken as the workers take the connections: wait for the third.
    std::string extra;
    for (const auto until = Clock::now() + 8s; Clock::now() < until;) {
        extra = Scrape("127.0.0.2");
        if (!extra.empty() && extra != "HTTP/1.1 200 OK") break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(extra, "HTTP/1.1 503 Service Unavailable") << "a fourth from 127.0.0.2";
    EXPECT_EQ(Scrape("127.0.0.3"), "HTTP/1.1 200 OK") << "another address meanwhile";
    for (auto& client : held) {
        ASSERT_TRUE(client->Send("Host: x\r\n\r\n"));
        EXPECT_EQ(StatusLine(client->ReadUntil("\r\n", 2s)), "HTTP/1.1 200 OK") << "the held ones are served";
    }
    held.clear();
    std::string again;
    for (const auto until = Clock::now() + 3s; Clock::now() < until && again != "HTTP/1.1 200 OK";)
        again = Scrape("127.0.0.2");
    EXPECT_EQ(again, "HTTP/1.1 200 OK") << "its slots free once they close";
}

TEST_F(HostileClients, AStreamWhoseClientNeverReadsIsDropped) {
    HttpServerSettings settings;
    settings.streams = 1;
    settings.limits.streamWriteTime = 300ms;
    Start(settings);
    RawClient deaf(port_, "127.0.0.2", 2048);
    ASSERT_TRUE(deaf.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto streamStatus = [this] {
        RawClient probe(port_, "127.0.0.3");
        probe.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n");
        return StatusLine(probe.ReadUntil("\r\n", 2s));
    };
    ASSERT_NE(deaf.ReadUntil("event: snapshot", 2s).find("event: snapshot"), std::string::npos);  // and no more
    std::string status = streamStatus();
    ASSERT_EQ(status, "HTTP/1.1 503 Service Unavailable") << "the one stream is the deaf client's";
    // Polls go on; what the deaf client leaves unread fills its buffers.
    PolledReading reading;
    reading.device = 1;
    reading.outcome = ReplyOutcome::Answered;
    reading.temperature = 21.5;
    reading.humidity = 45;
    const auto started = Clock::now();
    while (Clock::now() - started < 10s && status != "HTTP/1.1 200 OK") {
        for (int i = 0; i < 50; ++i) {
            reading.timeMs = 1'766'040'001'250 + i;
            state_.Record(reading);
        }
        std::this_thread::sleep_for(50ms);
        status = streamStatus();
    }
    EXPECT_EQ(status, "HTTP/1.1 200 OK") << "the deaf stream's slot is free again";
    EXPECT_TRUE(deaf.ClosedWithin(2s)) << "and its connection closed";
    EXPECT_EQ(Scrape(), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace qh
