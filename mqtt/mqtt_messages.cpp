/*
 * Builds the topics and JSON payloads the gateway publishes; it sends nothing itself. StatePayload
 * turns one poll into a state message, and DiscoveryMessages describes the same device to Home
 * Assistant, one message per entry of kSensors. The two are tied by names: discovery points at the
 * topics made by the functions here and picks fields out of the state JSON by key, so a change on
 * one side must be made on the other.
 */
#include "mqtt/mqtt_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "engine/json_text.h"
#include "engine/poll_texts.h"

namespace qh {

namespace {

// An invalid register is no reading: null, never the read-out's "0", which a
// dashboard would draw as a real 0.
QByteArray ReadingNumber(const ReadOut& out)
{
    return out.value ? QByteArray::fromStdString(JsonNumber(*out.value)) : QByteArrayLiteral("null");
}

// Home Assistant ids allow letters, digits, '_' and '-' only.
QString NodeId(const QString& prefix, int device)
{
    // Each other character becomes '_': prefix "home/qh" with device 3 gives "home_qh_3".
    QString id;
    for (const QChar c : prefix)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return QStringLiteral("%1_%2").arg(id).arg(device);
}

// `key` must equal a field name written by StatePayload, because the value template reads
// value_json.<key>. It is also part of the unique id, so renaming it makes a new entity in Home
// Assistant.
struct SensorKind {
    const char* key;          // object id and JSON field
    const char* name;
    const char* unit;
    const char* deviceClass;
};

constexpr SensorKind kSensors[] = {
    {"temperature", "Temperature", "°C", "temperature"},
    {"humidity", "Humidity", "%", "humidity"},
};

}  // namespace

// Prefix "qh" and device 1 give "qh/1/state".
QString StateTopic(const QString& prefix, int device)
{
    return QStringLiteral("%1/%2/state").arg(prefix).arg(device);
}

QString AvailabilityTopic(const QString& prefix, int device)
{
    return QStringLiteral("%1/%2/availability").arg(prefix).arg(device);
}

QString GatewayAvailabilityTopic(const QString& prefix)
{
    return QStringLiteral("%1/availability").arg(prefix);
}

// Written by hand, in the order and the number format of QJsonDocument's
// compact form (keys sorted): building a QJsonObject for every poll cost as
// much CPU as publishing it.
QByteArray StatePayload(const PollRecord& record)
{
    // A register without a value is left out, not written as null: with only register1 present, at
    // 512, the array is [512]; with neither it is [].
    QByteArray registers;
    for (const auto& value : {record.register0, record.register1}) {
        if (value)
            registers += (registers.isEmpty() ? "" : ",") + QByteArray::number(*value);
    }
    // Rounded to three decimals: 12.34567 becomes 12345.67, then 12346, then 12.346. Without a
    // measured time the field is null.
    const QByteArray roundTrip = record.roundTripMs
                                     ? QByteArray::fromStdString(JsonNumber(std::round(*record.roundTripMs * 1000.0) / 1000.0))
                                     : QByteArrayLiteral("null");
    QByteArray payload;
    // Only spares regrowth while appending; a longer payload still fits.
    payload.reserve(200);
    // The pieces carry their own commas and braces, so a new field needs its leading comma and its
    // alphabetical place.
    payload += "{\"device\":" + QByteArray::number(record.device);
    payload += ",\"humidity\":" + ReadingNumber(record.humidity);
    payload += ",\"outcome\":" + QByteArray::fromStdString(JsonString(OutcomeName(record.outcome)));
    payload += ",\"registers\":[" + registers + ']';
    payload += ",\"round_trip_ms\":" + roundTrip;
    payload += ",\"temperature\":" + ReadingNumber(record.temperature);
    payload += ",\"time\":" + QByteArray::fromStdString(JsonString(UtcTimeText(record.timeMs))) + '}';
    return payload;
}

std::vector<MqttMessage> DiscoveryMessages(const QString& discoveryPrefix, const QString& prefix,
                                           int device, const QString& name, bool onBus)
{
    // Both sensors carry this id in their device block, so Home Assistant shows them as one
    // device.
    const QString node = NodeId(prefix, device);
    const QJsonObject deviceInfo{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("QH7421D %1").arg(device) : name},
        {QStringLiteral("model"), QStringLiteral("QH7421D")},
    };
    std::vector<MqttMessage> messages;
    for (const SensorKind& sensor : kSensors) {
        const QString key = QLatin1String(sensor.key);
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(sensor.name)},
            {QStringLiteral("unique_id"), QStringLiteral("%1_%2").arg(node, key)},
            {QStringLiteral("state_topic"), StateTopic(prefix, device)},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key)},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit)},
            {QStringLiteral("device_class"), QLatin1String(sensor.deviceClass)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("availability_topic"), AvailabilityTopic(prefix, device)},
            {QStringLiteral("payload_available"), QLatin1String(kOnline)},
            {QStringLiteral("payload_not_available"), QLatin1String(kOffline)},
            {QStringLiteral("device"), deviceInfo},
        };
        if (onBus) {
            // A gateway that died leaves its devices "online" (retained); its
            // own topic, the last will, then says "offline" for them all.
            config.remove(QStringLiteral("availability_topic"));
            // Home Assistant takes either the single topic or the list, so the single form's keys
            // go before the list is added.
            config.remove(QStringLiteral("payload_available"));
            config.remove(QStringLiteral("payload_not_available"));
            QJsonArray availability;
            for (const QString& topic : {AvailabilityTopic(prefix, device), GatewayAvailabilityTopic(prefix)}) {
                availability.append(QJsonObject{{QStringLiteral("topic"), topic},
                                                {QStringLiteral("payload_available"), QLatin1String(kOnline)},
                                                {QStringLiteral("payload_not_available"), QLatin1String(kOffline)}});
            }
            config.insert(QStringLiteral("availability"), availability);
            // With "all", the sensor is available only while both the device's and the gateway's
            // topic say online.
            config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
        }
        // For discovery prefix "homeassistant" and node "qh_1", the first topic is
        // "homeassistant/sensor/qh_1/temperature/config".
        messages.push_back({QStringLiteral("%1/sensor/%2/%3/config").arg(discoveryPrefix, node, key),
                            QJsonDocument(config).toJson(QJsonDocument::Compact), true});
    }
    return messages;
}

}  // namespace qh
