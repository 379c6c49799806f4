#pragma once
// The MQTT output of a poll run: each reading published as JSON with QoS 1,
// availability with a last will, optional Home Assistant discovery. While the
// broker is away readings wait in a bounded queue and go out in order once it
// is back; the poll schedule never waits for the network.

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "engine/availability.h"
#include "mqtt/mqtt_connection.h"
#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_queue.h"
#include "mqtt/mqtt_url.h"
#include "engine/poll_record.h"

namespace qh {

// A device of the line as MQTT shows it.
struct MqttDevice {
    int address = 1;
    QString name;  // Home Assistant's name for it; empty: "QH7421D <address>"
};

struct MqttSinkSettings {
    MqttUrl url;
    std::optional<QByteArray> password;  // handed to the library, then wiped
    QString caFile;
    QString clientId;
    std::size_t queueCapacity = kDefaultMqttQueue;
    bool haDiscovery = false;
    QString discoveryPrefix = QString::fromLatin1(kDefaultDiscoveryPrefix);
    int device = 1;
    // The devices of a bus; empty: the one `device`. With several, each has
    // its availability and the last will goes to PREFIX/availability.
    std::vector<MqttDevice> devices;
    // Misses in a row that make a device "offline"; nothing: it stays
    // "online" until the end, as a run of one device always did.
    std::optional<int> offlineAfter;
    int connectTimeoutMs = 10000;  // start-up: how long to wait for the broker
    int drainTimeoutMs = 5000;     // end: how long to wait for unsent readings
};

// The topic of the last will: the device's availability, or with several
// devices the gateway's. Set when connecting, so another one reconnects.
QString WillTopic(const MqttSinkSettings& settings);

class MqttSink : public QObject, public PollSink {
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;  // one line, without '\n'

    MqttSink(MqttSinkSettings settings, Log log, QObject* parent = nullptr);

    // Connects and waits, at most connectTimeoutMs, for the broker's answer.
    // Fails with Broker (unreachable, refused for another reason) or
    // BrokerAuth (credentials refused).
    RunResult Start();

    RunResult Record(const PollRecord& record) override;
    // Sends what is left (at most drainTimeoutMs), marks the device offline,
    // disconnects and logs Summary().
    RunResult Finish() override;

    // A reload's devices, discovery or offlineAfter on the same connection
    // (the rest of `next` as this sink's): new devices announced, removed
    // ones marked offline and their discovery cleared, renamed ones
    // announced again; what is queued stays queued. While the broker is
    // away this is told once it is back.
    void Reconfigure(const MqttSinkSettings& next);
    // Ends this connection for another one (a reload's broker or
    // credentials): waits at most drainTimeoutMs for what is in flight on a
    // live connection, marks the devices offline, disconnects and returns
    // every reading the broker has not acknowledged, oldest first. It is
    // then finished.
    std::deque<QueuedReading> Handover();
    // Readings another connection handed over, to go out before any taken
    // later (call before the first Record()).
    void Adopt(std::deque<QueuedReading> readings);

    // "MQTT: N published, N queued while the broker was away, N dropped, N unsent"
    QString Summary() const;
    std::uint64_t Published() const { return published_; }
    std::uint64_t QueuedWhileAway() const { return queuedWhileAway_; }
    std::uint64_t Dropped() const { return queue_.Dropped(); }
    std::size_t Unsent() const { return queue_.Size() + inFlight_.size(); }
    // Times the broker was lost while the run went on.
    std::uint64_t Losses() const { return losses_; }
    bool IsConnected() const { return connected_; }

private:
    void OnConnected(int connackCode);
    void OnLost(const QString& reason);
    void OnAcknowledged(int messageId);
    void Retry();
    void ScheduleRetry();
    void AnnounceOnline();
    void Pump();
    void PublishNotices();
    void MarkOffline(const QDeadlineTimer& deadline);
    void UpdateReading();
    void FollowAvailability(const PollRecord& record);
    std::optional<int> PublishAvailability(int device, bool online);
    bool OnBus() const { return availability_.size() > 1; }
    // Runs the event loop until done() or the deadline; false on the deadline.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

    struct DeviceAvailability {
        MqttDevice device;
        Availability rule;   // what the topic says (or will, once connected)
    };

    MqttSinkSettings settings_;
    std::vector<DeviceAvailability> availability_;
    Log log_;
    MqttConnection connection_;
    ReadingQueue queue_;
    struct InFlight {
        int messageId;
        QueuedReading reading;  // kept until acknowledged, for Handover()
    };
    std::deque<InFlight> inFlight_;   // handed to the library, oldest first
    std::vector<MqttMessage> notices_;  // a reload's, waiting for the broker
    QTimer retryTimer_;

    bool starting_ = false;
    bool connected_ = false;
    bool finishing_ = false;          // Finish() has begun
    bool closing_ = false;            // Finish() gave up waiting or sent everything
    bool handingOver_ = false;        // Handover(): nothing more is sent
    bool away_ = false;               // the broker was lost and is not back yet
    int failures_ = 0;                // failed attempts in a row
    std::optional<int> connackCode_;  // start-up: the broker's answer
    QString lostReason_;
    std::optional<int> offlineId_;
    bool offlineAcknowledged_ = false;
    bool dropReported_ = false;

    std::uint64_t published_ = 0;
    std::uint64_t queuedWhileAway_ = 0;
    std::uint64_t losses_ = 0;
};

}  // namespace qh
