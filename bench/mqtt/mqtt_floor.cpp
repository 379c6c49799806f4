// The floor of publishing one reading: a bare program that connects to the
// broker with libmosquitto and publishes COUNT messages of PAYLOAD bytes with
// QoS 1, one every INTERVAL ms, driving the library's own loop (no thread),
// then prints its CPU time per message from the first publish to the last
// acknowledgement.
//   bench_mqtt_floor PORT COUNT INTERVAL_MS PAYLOAD
#include <mosquitto.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct State {
    bool connected = false;
    int acknowledged = 0;
};

double CpuMs() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_mqtt_floor PORT COUNT INTERVAL_MS PAYLOAD\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[3]));
    const std::string payload(static_cast<std::size_t>(std::atoi(argv[4])), 'x');

    mosquitto_lib_init();
    State state;
    mosquitto* client = mosquitto_new("bench-floor", true, &state);
    mosquitto_connect_callback_set(client, [](mosquitto*, void* data, int rc) {
        static_cast<State*>(data)->connected = rc == 0;
    });
    mosquitto_publish_callback_set(client, [](mosquitto*, void* data, int) { ++static_cast<State*>(data)->acknowledged; });
    if (mosquitto_connect(client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "bench_mqtt_floor: cannot connect to port %d\n", port);
        return 1;
    }
    for (int i = 0; i < 100 && !state.connected; ++i) mosquitto_loop(client, 50, 1);
    if (!state.connected) {
        std::fprintf(stderr, "bench_mqtt_floor: no connection acknowledgement\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const double cpuBefore = CpuMs();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        mosquitto_publish(client, nullptr, "bench-floor/1/state", static_cast<int>(payload.size()), payload.data(), 1,
                          false);
        const Clock::time_point due = start + interval * (i + 1);
        while (Clock::now() < due) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            mosquitto_loop(client, static_cast<int>(std::max<long long>(left, 1)), 1);
        }
    }
    for (int i = 0; i < 100 && state.acknowledged < count; ++i) mosquitto_loop(client, 50, 1);
    const double cpuMs = CpuMs() - cpuBefore;
    std::printf("%.4f %d\n", cpuMs / count, state.acknowledged);
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    return state.acknowledged == count ? 0 : 1;
}
