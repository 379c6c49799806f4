#pragma once
// The --mqtt options of poll and what they make of the MQTT output.

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

#include "mqtt/mqtt_sink.h"

namespace qh::cli {

inline constexpr const char* kMqttPasswordVariable = "QH7421D_MQTT_PASSWORD";

void AddMqttOptions(QCommandLineParser& parser);

// Lines for the poll command's --help after its options: topics, password.
QString MqttHelpNotes();

struct MqttRequest {
    bool wanted = false;      // --mqtt was given
    MqttSinkSettings settings;
    QString error;            // set when the options cannot be used
    int exitCode = 0;         // kExitUsage or kExitFile with error
    QStringList warnings;     // usable, but the user should know
};

// device and portName: what poll polls (the first device of a list), for the
// default client id.
MqttRequest ReadMqttOptions(const QCommandLineParser& parser, int device, const QString& portName,
                            const QProcessEnvironment& environment);

}  // namespace qh::cli
