#pragma once
// A libmosquitto subscriber on its own thread that records every message.
// Its session is kept by the broker (fixed id, clean session off), so it
// also gets what was published while the broker restarted.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace qh::mqtt_test {

struct Received {
    std::string topic;
    QByteArray payload;
    bool retained = false;
    std::int64_t arrivedNs = 0;  // CLOCK_MONOTONIC
};

class Subscriber {
public:
    Subscriber();
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Connects, subscribes with QoS 1 and waits (at most 10 s) for the
    // broker's confirmation.
    bool Start(int port, const std::string& topicFilter, const std::string& clientId = "test-subscriber");

    std::vector<Received> Messages() const;
    std::vector<Received> On(const std::string& topic) const;  // in arrival order
    // Waits until done(messages) holds or the time is up; returns done's last answer.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                 std::chrono::milliseconds timeout);

private:
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* client_ = nullptr;
    std::string filter_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> messages_;
    bool subscribed_ = false;
};

std::int64_t MonotonicNs();

}  // namespace qh::mqtt_test
