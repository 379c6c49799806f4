/*
 * Makes a checked GatewayConfig into a GatewayRun, and compares two runs when the configuration is
 * reloaded. SetUpGateway fills the run in a fixed order: connection, devices, schedule, then
 * outputs. The later steps read what the earlier ones stored, so the order matters: the interval
 * check needs the devices and the baud rate, and MqttSettings needs the devices and the port's
 * name. The first failure ends the set-up and no partly filled run is returned.
 */
#include "gateway/gateway_setup.h"

#include "line/port_choice.h"
#include "mqtt/mqtt_settings.h"
#include "poll/poll_session.h"

namespace qh {

namespace {

Failure Problem(FailureKind kind, const QString& text) { return Failure{kind, text.toStdString()}; }

// Expects run.devices and run.connection.portName to be filled already; the MQTT settings are
// built from both.
Result<MqttSetUp, Failure> MqttSettings(const GatewayMqtt& mqtt, const GatewayRun& run) {
    const Result<MqttUrl, Failure> url = ParseMqttUrl(mqtt.url);
    if (!url) return Failed{url.error()};  // checked with the file
    MqttChoice choice;
    choice.url = *url;
    // In the configuration an empty path means none, so choice.caFile and choice.passwordFile are
    // left untouched in that case.
    if (!mqtt.caFile.isEmpty()) choice.caFile = mqtt.caFile;
    if (!mqtt.passwordFile.isEmpty()) choice.passwordFile = mqtt.passwordFile;
    choice.clientId = mqtt.clientId;
    if (mqtt.queue) choice.queue = static_cast<std::size_t>(*mqtt.queue);
    // A gateway marks even its one device "offline".
    choice.offlineAfter = mqtt.offlineAfter.value_or(kDefaultOfflineAfter);
    choice.haDiscovery = mqtt.haDiscovery;
    choice.haPrefix = mqtt.haPrefix;
    for (const PollDevice& device : run.devices) choice.devices.push_back({device.address, QString::fromStdString(device.name)});
    choice.portName = run.connection.portName;
    return BuildMqttSettings(choice, {QStringLiteral("ca_file in [mqtt]"), QStringLiteral("password_file in [mqtt]")});
}

}  // namespace

Result<GatewayRun, Failure> SetUpGateway(const GatewayConfig& config, const QString& source,
                                         const QString& settingsFolder) {
    GatewayRun run;
    // Writes the port into run.connection. The label names the key for the message, and the source
    // is put before it here.
    if (const auto set = SetPort(config.port, QStringLiteral("port in [line]"), settingsFolder, run.connection); !set)
        return Failed{Problem(FailureKind::Usage, QStringLiteral("%1: %2").arg(source, QString::fromStdString(set.error().text)))};
    if (config.rs485)
        if (const auto set = SetRs485(QStringLiteral("rs485 in [line]"), run.connection); !set)
            return Failed{Problem(FailureKind::Usage, QStringLiteral("%1: %2").arg(source, QString::fromStdString(set.error().text)))};
    run.connection.baud = config.baud;
    run.connection.timeoutMs = config.timeoutMs;
    run.connection.retries = config.retries;
    run.connection.pauses = {config.gapMs, config.settleMs};
    // Needs at least one device; ReadDevices refuses a file without any. The connection gets the
    // first one's address, while the full list goes into run.devices.
    run.connection.address = static_cast<std::uint8_t>(config.devices.front().address);
    for (const GatewayDevice& device : config.devices) {
        MeasurementOptions options;
        options.tempOffset = device.temperatureOffset.toStdString();
        options.humOffset = device.humidityOffset.toStdString();
        run.devices.push_back({static_cast<std::uint8_t>(device.address), device.name.toStdString(), options});
    }
    run.plan.intervalMs = config.intervalMs;
    // Gives the shortest interval that fits when the configured one does not, and nothing when it
    // does. The gap is mentioned in the message only when it is above 0.
    if (const std::optional<qint64> shortest =
            IntervalTooShort(run.devices, run.connection.baud, config.intervalMs, config.gapMs))
        return Failed{Problem(FailureKind::Usage,
                              QStringLiteral("%1: interval_ms %2 in [line] is too short for %3 devices at %4 baud%5; the "
                                             "shortest that fits is %6")
                                  .arg(source)
                                  .arg(config.intervalMs)
                                  .arg(run.devices.size())
                                  .arg(config.baud)
                                  .arg(config.gapMs > 0 ? QStringLiteral(" with gap_ms %1").arg(config.gapMs) : QString())
                                  .arg(*shortest))};
    RunOutputs& outputs = run.outputs;
    if (!config.csvFile.isEmpty()) outputs.csvFile = config.csvFile;
    if (!config.csvDir.isEmpty()) outputs.csvDir = config.csvDir;
    // Misses in a row, for MQTT's availability and the listener's.
    const int offlineAfter = config.mqtt && config.mqtt->offlineAfter ? *config.mqtt->offlineAfter : kDefaultOfflineAfter;
    // The listener gets the [mqtt] section's offline_after if there is one, so both outputs call a
    // device offline after the same number of misses.
    if (config.http) outputs.http = HttpOutput{*config.http, offlineAfter, config.httpWebConfig.toStdString()};
    if (config.mqtt) {
        // Comes after the devices and the port are set, as MqttSettings reads them from `run`.
        Result<MqttSetUp, Failure> mqtt = MqttSettings(*config.mqtt, run);
        if (!mqtt) return Failed{mqtt.error()};
        outputs.mqtt = std::move(mqtt->settings);
        run.warnings << mqtt->warnings;
    }
    return run;
}

// Names the first difference only, in the order port, baud, rs485. Timeout, retries, pauses,
// devices and outputs are not compared, so a change in those does not stop a reload.
Result<void, Failure> CheckLineKept(const GatewayRun& before, const GatewayRun& after, const QString& source) {
    const Connection& was = before.connection;
    const Connection& is = after.connection;
    QString what;
    if (was.portName != is.portName) what = QStringLiteral("port");
    else if (was.baud != is.baud) what = QStringLiteral("baud");
    else if (!(was.line == is.line)) what = QStringLiteral("rs485");  // or what ports/ says of it
    if (what.isEmpty()) return {};
    return Failed{Problem(FailureKind::Usage, QStringLiteral("%1: %2 in [line] changed: the line is not reopened by a reload; "
                                                             "restart the service for it (systemctl restart)")
                                                  .arg(source, what))};
}

}  // namespace qh
