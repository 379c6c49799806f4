#pragma once
// The MQTT output's settings made from what a run asks for, the same for
// `poll --mqtt` and a gateway's [mqtt]: the password read, the CA file
// checked, the defaults filled in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/result.h"
#include "mqtt/mqtt_sink.h"
#include "mqtt/mqtt_url.h"

namespace qh {

// What a run asks of its MQTT output, each value already within its range.
struct MqttChoice {
    MqttUrl url;
    std::optional<QString> caFile;       // nothing: the system's CAs
    std::optional<QString> passwordFile;
    std::optional<QByteArray> password;  // given another way (the environment), used without a file
    QString clientId;                    // empty: the default
    std::optional<std::size_t> queue;    // nothing: the default
    // Nothing: kDefaultOfflineAfter on a bus, never "offline" with one device.
    std::optional<int> offlineAfter;
    bool haDiscovery = false;
    QString haPrefix;                    // empty: the default
    std::vector<MqttDevice> devices;     // the line's, in order; the first names the default client id
    QString portName;                    // the line's, for the default client id
};

// How a run's messages name the settings that are files: "--mqtt-ca" or
// "ca_file in [mqtt]".
struct MqttFileNames {
    QString caFile;
    QString passwordFile;
};

struct MqttSetUp {
    MqttSinkSettings settings;
    QStringList warnings;  // usable, but the user should know
};

// A CA or password file that cannot be read fails (Output), its message
// starting with the file's name in `names`.
[[nodiscard]] Result<MqttSetUp, Failure> BuildMqttSettings(const MqttChoice& choice, const MqttFileNames& names);

}  // namespace qh
