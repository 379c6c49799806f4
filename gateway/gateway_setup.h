#pragma once
// A gateway's configuration made into the pieces of a poll run: the line,
// its devices, the schedule and the outputs, as poll's options make them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/poll_engine.h"
#include "engine/result.h"
#include "gateway/gateway_config.h"
#include "line/connection.h"
#include "mqtt/mqtt_sink.h"

namespace qh {

struct GatewayRun {
    Connection connection;
    std::vector<PollDevice> devices;
    PollPlan plan;
    std::optional<QString> csvFile;
    std::optional<QString> csvDir;  // daily files
    std::optional<MqttSinkSettings> mqtt;
    std::optional<ListenAddress> http;
    int offlineAfter = kDefaultOfflineAfter;  // misses in a row, for MQTT's availability and the listener's
    QStringList warnings;  // usable, but the administrator should know
};

// Why the configuration read from `source` cannot be used: an interval too
// short for its devices (Usage), an unreadable password or CA file (Output).
Result<GatewayRun, Failure> SetUpGateway(const GatewayConfig& config, const QString& source,
                                         const QString& settingsFolder);

}  // namespace qh
