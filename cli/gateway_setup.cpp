#include "cli/gateway_setup.h"

#include <QFile>

#include "cli/command_line.h"
#include "poll/poll_session.h"
#include "cli/exit_codes.h"

namespace qh::cli {

namespace {

bool SetUpMqtt(const GatewayMqtt& mqtt, const GatewayRun& run, MqttRequest& request, QString& error, int& exitCode) {
    request.wanted = true;
    MqttSinkSettings& settings = request.settings;
    settings.url = *ParseMqttUrl(mqtt.url, error);  // checked with the file
    if (!mqtt.passwordFile.isEmpty()) {
        settings.password = ReadPasswordFile(mqtt.passwordFile, QStringLiteral("password_file in [mqtt]"), error);
        if (!settings.password) {
            exitCode = kExitFile;
            return false;
        }
    }
    if (!mqtt.caFile.isEmpty()) {
        settings.caFile = mqtt.caFile;
        QFile ca(mqtt.caFile);
        if (!ca.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("ca_file in [mqtt]: cannot read '%1': %2").arg(mqtt.caFile, ca.errorString());
            exitCode = kExitFile;
            return false;
        }
    }
    settings.device = run.devices.front().address;
    for (const PollDevice& device : run.devices) settings.devices.push_back({device.address, QString::fromStdString(device.name)});
    settings.clientId = mqtt.clientId.isEmpty() ? DefaultClientId(settings.device, run.connection.portName) : mqtt.clientId;
    if (mqtt.queue) settings.queueCapacity = static_cast<std::size_t>(*mqtt.queue);
    settings.offlineAfter = mqtt.offlineAfter.value_or(kDefaultOfflineAfter);
    settings.haDiscovery = mqtt.haDiscovery;
    if (!mqtt.haPrefix.isEmpty()) settings.discoveryPrefix = mqtt.haPrefix;
    return true;
}

}  // namespace

std::optional<GatewayRun> SetUpGateway(const GatewayConfig& config, const QString& source, QString& error,
                                       int& exitCode) {
    GatewayRun run;
    exitCode = kExitUsage;
    if (!SetPort(config.port, QStringLiteral("port in [line]"), ProgramSettingsFolder(), run.connection, error)) {
        error = QStringLiteral("%1: %2").arg(source, error);
        return std::nullopt;
    }
    run.connection.baud = config.baud;
    run.connection.timeoutMs = config.timeoutMs;
    run.connection.retries = config.retries;
    run.connection.address = static_cast<std::uint8_t>(config.devices.front().address);
    for (const GatewayDevice& device : config.devices) {
        MeasurementOptions options;
        options.tempOffset = device.temperatureOffset.toStdString();
        options.humOffset = device.humidityOffset.toStdString();
        run.devices.push_back({static_cast<std::uint8_t>(device.address), device.name.toStdString(), options});
    }
    run.plan.intervalMs = config.intervalMs;
    if (const std::optional<qint64> shortest = IntervalTooShort(run.devices, run.connection, config.intervalMs)) {
        error = QStringLiteral("%1: interval_ms %2 in [line] is too short for %3 devices at %4 baud; the shortest "
                               "that fits is %5")
                    .arg(source)
                    .arg(config.intervalMs)
                    .arg(run.devices.size())
                    .arg(config.baud)
                    .arg(*shortest);
        return std::nullopt;
    }
    if (!config.csvFile.isEmpty()) run.outputs.csvFile = config.csvFile;
    if (!config.csvDir.isEmpty()) run.outputs.csvDir = config.csvDir;
    if (config.mqtt && !SetUpMqtt(*config.mqtt, run, run.outputs.mqtt, error, exitCode)) return std::nullopt;
    exitCode = kExitOk;
    return run;
}

}  // namespace qh::cli
