#pragma once
// What outputs a run writes to besides the console, in one description that
// poll's options (cli/poll_outputs), a gateway's configuration
// (gateway/gateway_setup) and a gateway's reload (what changed: two
// descriptions compared, outputs/run_changes.h) all use.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "engine/availability.h"
#include "http/listen_address.h"
#include "mqtt/mqtt_sink.h"

namespace qh {

// The HTTP listener a run asks for.
struct HttpOutput {
    ListenAddress address;
    int offlineAfter = kDefaultOfflineAfter;  // misses in a row that make a device unavailable
    std::string webConfigFile;                // TLS and passwords of the listener; empty: none
};

struct RunOutputs {
    std::optional<QString> csvFile;
    std::optional<QString> csvDir;    // daily files
    std::optional<QString> plotFile;  // poll's --plot; a gateway draws none
    std::optional<MqttSinkSettings> mqtt;
    std::optional<HttpOutput> http;
};

bool operator==(const ListenAddress& a, const ListenAddress& b);
bool operator==(const HttpOutput& a, const HttpOutput& b);
bool operator==(const MqttUrl& a, const MqttUrl& b);
// Every setting, the password by its digest: a kept description holds no
// password (RunOutputs::WithoutPassword).
bool SameMqtt(const MqttSinkSettings& a, const MqttSinkSettings& b);
// The settings a connection is made with (broker, credentials, client id,
// TLS, last will, queue, waits): the rest a sink takes on the same one
// (MqttSink::Reconfigure).
bool SameMqttConnection(const MqttSinkSettings& a, const MqttSinkSettings& b);

// `outputs` as a run keeps it to compare with a reload's: the MQTT password
// replaced by its SHA-256, so that it is not held in clear beside the sink.
RunOutputs WithoutPassword(RunOutputs outputs);

}  // namespace qh
