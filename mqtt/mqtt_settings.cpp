/*
 * Turns a run's choices into sink settings in one pass, stopping at the first file that cannot be
 * read. Doubts about a readable password file become warnings beside the settings and do not stop
 * the run.
 */
#include "mqtt/mqtt_settings.h"

#include <QFile>

#include "mqtt/mqtt_credentials.h"

namespace qh {

Result<MqttSetUp, Failure> BuildMqttSettings(const MqttChoice& choice, const MqttFileNames& names)
{
    MqttSetUp setUp;
    MqttSinkSettings& settings = setUp.settings;
    settings.url = choice.url;
    if (choice.caFile) {
        settings.caFile = *choice.caFile;
        QFile ca(settings.caFile);
        // Opened only as a test: the settings carry the path, not the content.
        if (!ca.open(QIODevice::ReadOnly))
            return Failed{Failure{FailureKind::Output, QStringLiteral("%1: cannot read '%2': %3")
                                                           .arg(names.caFile, settings.caFile, ca.errorString())
                                                           .toStdString()}};
    }
    // A password file wins over a password given another way, which counts only when the URL names
    // a user.
    if (choice.passwordFile) {
        Result<QByteArray, Failure> password = ReadPasswordFile(*choice.passwordFile, names.passwordFile);
        if (!password) return Failed{password.error()};
        settings.password = std::move(*password);
        if (std::optional<QString> warning = PasswordFileWarning(*choice.passwordFile, names.passwordFile))
            setUp.warnings << *warning;
    } else if (!settings.url.user.isEmpty()) {
        settings.password = choice.password;
    }
    // Must be set before the client id, whose default is built from it.
    settings.device = choice.devices.empty() ? 1 : choice.devices.front().address;
    settings.devices = choice.devices;
    settings.clientId = choice.clientId.isEmpty() ? DefaultClientId(settings.device, choice.portName) : choice.clientId;
    if (choice.queue) settings.queueCapacity = *choice.queue;
    settings.offlineAfter = choice.offlineAfter;
    // An explicit value also holds for a single device; only the default needs two or more.
    if (!settings.offlineAfter && choice.devices.size() > 1) settings.offlineAfter = kDefaultOfflineAfter;
    settings.haDiscovery = choice.haDiscovery;
    if (!choice.haPrefix.isEmpty()) settings.discoveryPrefix = choice.haPrefix;
    return setUp;
}

}  // namespace qh
