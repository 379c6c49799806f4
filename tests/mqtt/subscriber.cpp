#include "subscriber.h"

#include <mosquitto.h>
#include <time.h>

namespace qh::mqtt_test {

std::int64_t MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Subscriber::Subscriber() { mosquitto_lib_init(); }

Subscriber::~Subscriber()
{
    if (client_) {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }
    mosquitto_lib_cleanup();
}

bool Subscriber::Start(int port, const std::string& topicFilter, const std::string& clientId)
{
    filter_ = topicFilter;
    client_ = mosquitto_new(clientId.c_str(), /*clean_session=*/false, this);
    if (!client_)
        return false;
    mosquitto_connect_callback_set(client_, &Subscriber::OnConnect);
    mosquitto_subscribe_callback_set(client_, &Subscriber::OnSubscribe);
    mosquitto_message_callback_set(client_, &Subscriber::OnMessage);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS)
        return false;
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; });
}

void Subscriber::OnConnect(mosquitto* client, void* self, int code)
{
    if (code == 0)
        mosquitto_subscribe(client, nullptr, static_cast<Subscriber*>(self)->filter_.c_str(), 1);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* subscriber = static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber->mutex_);
    subscriber->subscribed_ = true;
    subscriber->changed_.notify_all();
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    Received received{message->topic,
                      QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                      message->retain, MonotonicNs()};
    auto* subscriber = static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber->mutex_);
    subscriber->messages_.push_back(std::move(received));
    subscriber->changed_.notify_all();
}

std::vector<Received> Subscriber::Messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Received> Subscriber::On(const std::string& topic) const
{
    std::vector<Received> result;
    for (const Received& message : Messages()) {
        if (message.topic == topic)
            result.push_back(message);
    }
    return result;
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                         std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

}  // namespace qh::mqtt_test
