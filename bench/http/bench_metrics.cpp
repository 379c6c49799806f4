// bench_metrics: /metrics at 247 devices (a whole Modbus bus) through the
// listener (HttpServer, its guard in front of cpp-httplib), beside its floor:
// the same bytes served as a static body by a plain httplib::Server on the
// same machine, asked by the same client on one kept-alive connection.
// Rounds alternate between the two so that the machine's load meets both.
// Prints per round and in all p50/p99 of a request, the ratio to the floor,
// and the text's rendering alone (MetricsText on a View()).
//
//   bench_metrics [--devices N] [--rounds R] [--requests N]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "http/http_server.h"
#include "http/metrics_text.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5))];
}

// A bus as a gateway sees it after a while: every outcome, round trips in
// several buckets, names with characters to escape.
std::vector<qh::RunDevice> Devices(int count) {
    std::vector<qh::RunDevice> devices;
    for (int address = 1; address <= count; ++address)
        devices.push_back({address, address % 7 == 0 ? "" : "Room " + std::to_string(address) + (address % 5 == 0 ? " \"north\"" : "")});
    return devices;
}

void Fill(qh::RunState& state, int count) {
    const std::int64_t now = NowMs();
    for (int round = 0; round < 20; ++round) {
        for (int address = 1; address <= count; ++address) {
            qh::PolledReading reading;
            reading.timeMs = now - 20000 + round * 1000 + address;
            reading.device = address;
            const bool answered = (round + address) % 9 != 0;
            reading.outcome = answered ? qh::ReplyOutcome::Answered : static_cast<qh::ReplyOutcome>(1 + (round + address) % 7);
            if (answered) {
                // As the sensor gives them: hundredths.
                reading.temperature = (1800 + address * 37 % 900 + round) / 100.0;
                reading.humidity = (3500 + address * 53 % 4000 + round) / 100.0;
            }
            if (reading.outcome != qh::ReplyOutcome::Timeout) reading.roundTripMs = 3.0 + (address * 7 + round * 13) % 900 / 3.0;
            state.Record(reading);
        }
        state.RoundEnded({0, 1, 0, 0});
    }
}

std::vector<double> Ask(httplib::Client& client, int requests, std::size_t& bytes) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(requests));
    for (int i = 0; i < requests; ++i) {
        const auto start = Clock::now();
        const auto res = client.Get("/metrics");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200) {
            std::fprintf(stderr, "bench_metrics: a request failed\n");
            std::exit(1);
        }
        bytes = res->body.size();
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int devices = 247, rounds = 6, requests = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--devices")) devices = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--requests")) requests = std::atoi(argv[i + 1]);
    }
    qh::RunState state("/dev/ttyUSB0", Devices(devices));
    Fill(state, devices);
    qh::HttpServerSettings settings;
    settings.address = {"127.0.0.1", 0};  // a port the system chooses
    settings.process = {1766040000.25, "1.0"};
    qh::HttpServer gateway(state, settings);
    const auto port = gateway.Start();
    if (!port) {
        std::fprintf(stderr, "bench_metrics: the listener did not start\n");
        return 1;
    }

    // The floor: the same bytes, a static body, the same headers.
    const std::string body = qh::MetricsText(state.View(), settings.process, NowMs());
    httplib::Server floor;
    floor.Get("/metrics", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        res.set_content(body, std::string(qh::kMetricsContentType));
    });
    floor.set_tcp_nodelay(true);  // else a small body waits for the client's delayed ACK
    const int floorPort = floor.bind_to_any_port("127.0.0.1");
    std::thread floorThread([&floor] { floor.listen_after_bind(); });
    while (!floor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    httplib::Client toGateway("127.0.0.1", *port), toFloor("127.0.0.1", floorPort);
    toGateway.set_keep_alive(true);
    toFloor.set_keep_alive(true);
    toGateway.set_decompress(false);  // no Accept-Encoding: the bytes as they are
    toFloor.set_decompress(false);
    std::size_t bytes = 0;
    Ask(toGateway, 50, bytes);  // warm both up
    Ask(toFloor, 50, bytes);

    std::printf("/metrics at %d devices, %zu bytes; floor: the same bytes as a static body of a plain httplib::Server\n", devices, body.size());
    std::printf("%-6s %18s %18s %14s\n", "round", "gateway p50/p99", "floor p50/p99", "ratio p50/p99");
    std::vector<double> allGateway, allFloor;
    for (int round = 1; round <= rounds; ++round) {
        const std::vector<double> g = Ask(toGateway, requests, bytes);
        const std::vector<double> f = Ask(toFloor, requests, bytes);
        allGateway.insert(allGateway.end(), g.begin(), g.end());
        allFloor.insert(allFloor.end(), f.begin(), f.end());
        std::printf("%-6d %8.3f / %6.3f %8.3f / %6.3f %6.2fx / %5.2fx\n", round, Percentile(g, 50), Percentile(g, 99),
                    Percentile(f, 50), Percentile(f, 99), Percentile(g, 50) / Percentile(f, 50), Percentile(g, 99) / Percentile(f, 99));
    }
    std::printf("%-6s %8.3f / %6.3f %8.3f / %6.3f %6.2fx / %5.2fx  (ms)\n", "all", Percentile(allGateway, 50),
                Percentile(allGateway, 99), Percentile(allFloor, 50), Percentile(allFloor, 99),
                Percentile(allGateway, 50) / Percentile(allFloor, 50), Percentile(allGateway, 99) / Percentile(allFloor, 99));

    // The text alone, without the listener: the view's copy and the rendering.
    std::vector<double> viewMs, renderMs;
    for (int i = 0; i < 500; ++i) {
        const auto start = Clock::now();
        const qh::RunView view = state.View();
        const auto copied = Clock::now();
        const std::string text = qh::MetricsText(view, settings.process, NowMs());
        const auto rendered = Clock::now();
        viewMs.push_back(std::chrono::duration<double, std::milli>(copied - start).count());
        renderMs.push_back(std::chrono::duration<double, std::milli>(rendered - copied).count());
        if (text.size() < body.size() / 2) return 1;
    }
    std::printf("View() p50 %.3f ms, MetricsText p50 %.3f ms / p99 %.3f ms\n", Percentile(viewMs, 50), Percentile(renderMs, 50),
                Percentile(renderMs, 99));
    floor.stop();
    floorThread.join();
    gateway.Stop();
    return 0;
}
