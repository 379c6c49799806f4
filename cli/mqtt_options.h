#pragma once
// The --mqtt options of poll and what they make of the MQTT output.

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <vector>

#include "engine/result.h"
#include "mqtt/mqtt_settings.h"

namespace qh::cli {

inline constexpr const char* kMqttPasswordVariable = "QH7421D_MQTT_PASSWORD";

void AddMqttOptions(QCommandLineParser& parser);

// Lines for the poll command's --help after its options: topics, password.
QString MqttHelpNotes();

// Nothing without --mqtt; otherwise the MQTT output's settings for polling
// `devices` on `portName`, or why the options cannot be used (Usage; Output
// for a CA or password file that cannot be read).
[[nodiscard]] Result<std::optional<MqttSetUp>, Failure> ReadMqttOptions(const QCommandLineParser& parser,
                                                                         const std::vector<MqttDevice>& devices,
                                                                         const QString& portName,
                                                                         const QProcessEnvironment& environment);

}  // namespace qh::cli
