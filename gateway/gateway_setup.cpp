#include "gateway/gateway_setup.h"

#include <QFile>

#include "line/port_choice.h"
#include "mqtt/mqtt_url.h"
#include "mqtt/mqtt_credentials.h"
#include "poll/poll_session.h"

namespace qh {

namespace {

Failure Problem(FailureKind kind, const QString& text) { return Failure{kind, text.toStdString()}; }

Result<MqttSinkSettings, Failure> MqttSettings(const GatewayMqtt& mqtt, const GatewayRun& run) {
    MqttSinkSettings settings;
    QString error;
    settings.url = *ParseMqttUrl(mqtt.url, error);  // checked with the file
    if (!mqtt.passwordFile.isEmpty()) {
        Result<QByteArray, Failure> password = ReadPasswordFile(mqtt.passwordFile, QStringLiteral("password_file in [mqtt]"));
        if (!password) return Failed{password.error()};
        settings.password = std::move(*password);
    }
    if (!mqtt.caFile.isEmpty()) {
        settings.caFile = mqtt.caFile;
        QFile ca(mqtt.caFile);
        if (!ca.open(QIODevice::ReadOnly))
            return Failed{Problem(FailureKind::Output,
                                  QStringLiteral("ca_file in [mqtt]: cannot read '%1': %2").arg(mqtt.caFile, ca.errorString()))};
    }
    settings.device = run.devices.front().address;
    for (const PollDevice& device : run.devices) settings.devices.push_back({device.address, QString::fromStdString(device.name)});
    settings.clientId = mqtt.clientId.isEmpty() ? DefaultClientId(settings.device, run.connection.portName) : mqtt.clientId;
    if (mqtt.queue) settings.queueCapacity = static_cast<std::size_t>(*mqtt.queue);
    settings.offlineAfter = mqtt.offlineAfter.value_or(kDefaultOfflineAfter);
    settings.haDiscovery = mqtt.haDiscovery;
    if (!mqtt.haPrefix.isEmpty()) settings.discoveryPrefix = mqtt.haPrefix;
    return settings;
}

}  // namespace

Result<GatewayRun, Failure> SetUpGateway(const GatewayConfig& config, const QString& source,
                                         const QString& settingsFolder) {
    GatewayRun run;
    if (const auto set = SetPort(config.port, QStringLiteral("port in [line]"), settingsFolder, run.connection); !set)
        return Failed{Problem(FailureKind::Usage, QStringLiteral("%1: %2").arg(source, QString::fromStdString(set.error().text)))};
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
    if (const std::optional<qint64> shortest = IntervalTooShort(run.devices, run.connection.baud, config.intervalMs))
        return Failed{Problem(FailureKind::Usage,
                              QStringLiteral("%1: interval_ms %2 in [line] is too short for %3 devices at %4 baud; the "
                                             "shortest that fits is %5")
                                  .arg(source)
                                  .arg(config.intervalMs)
                                  .arg(run.devices.size())
                                  .arg(config.baud)
                                  .arg(*shortest))};
    if (!config.csvFile.isEmpty()) run.csvFile = config.csvFile;
    if (!config.csvDir.isEmpty()) run.csvDir = config.csvDir;
    if (config.mqtt) {
        Result<MqttSinkSettings, Failure> mqtt = MqttSettings(*config.mqtt, run);
        if (!mqtt) return Failed{mqtt.error()};
        run.mqtt = std::move(*mqtt);
        if (!config.mqtt->passwordFile.isEmpty()) {
            if (std::optional<QString> warning =
                    PasswordFileWarning(config.mqtt->passwordFile, QStringLiteral("password_file in [mqtt]")))
                run.warnings << *warning;
        }
    }
    return run;
}

}  // namespace qh
