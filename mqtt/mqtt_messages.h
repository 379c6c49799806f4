#pragma once
// What the gateway publishes: topics, the JSON of one reading and Home
// Assistant's discovery configuration. No I/O.

#include <QByteArray>
#include <QString>
#include <vector>

#include "engine/poll_record.h"

namespace qh {

struct MqttMessage {
    QString topic;
    QByteArray payload;
    bool retain = false;
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

QString StateTopic(const QString& prefix, int device);          // PREFIX/<device>/state
QString AvailabilityTopic(const QString& prefix, int device);   // PREFIX/<device>/availability
// PREFIX/availability: the gateway of a bus, the topic of its last will.
QString GatewayAvailabilityTopic(const QString& prefix);

// One reading as one compact JSON object: time (UTC, RFC 3339 with ms),
// device, temperature and humidity (numbers, null when the poll gave none),
// registers (the raw values received), outcome and round_trip_ms (or null).
QByteArray StatePayload(const PollRecord& record);

// Retained configuration messages under discoveryPrefix that make Home
// Assistant show the device's temperature and humidity sensors, with their
// units, device classes and availability. name: the device's name there
// (default "QH7421D <device>"); onBus: available only while both the device
// and the gateway's topic say "online".
std::vector<MqttMessage> DiscoveryMessages(const QString& discoveryPrefix, const QString& prefix,
                                           int device, const QString& name = {}, bool onBus = false);

}  // namespace qh
