#include "cli/mqtt_options.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "cli/exit_code_help.h"
#include "mqtt/mqtt_credentials.h"
#include "mqtt/mqtt_queue.h"

namespace qh::cli {

namespace {

const QString kMqtt = QStringLiteral("mqtt");
const QString kCa = QStringLiteral("mqtt-ca");
const QString kPasswordFile = QStringLiteral("mqtt-password-file");
const QString kClientId = QStringLiteral("mqtt-client-id");
const QString kQueue = QStringLiteral("mqtt-queue");
const QString kDiscovery = QStringLiteral("ha-discovery");
const QString kDiscoveryPrefix = QStringLiteral("ha-prefix");
const QString kOfflineAfter = QStringLiteral("mqtt-offline-after");

MqttRequest Failed(int exitCode, const QString& error)
{
    MqttRequest request;
    request.wanted = true;
    request.exitCode = exitCode;
    request.error = error;
    return request;
}

}  // namespace

void AddMqttOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        {kMqtt, QStringLiteral("Also publish each reading to the MQTT broker at URL: "
                               "mqtt://[user@]host[:port]/PREFIX (port 1883) or mqtts://... (port 8883)."),
         QStringLiteral("URL")},
        {kCa, QStringLiteral("mqtts: trust the CA certificates in FILE (default: the system's)."),
         QStringLiteral("FILE")},
        {kPasswordFile, QStringLiteral("Read the MQTT password from the first line of FILE "
                                       "(instead of %1).").arg(QLatin1String(kMqttPasswordVariable)),
         QStringLiteral("FILE")},
        {kClientId, QStringLiteral("MQTT client id (default qh7421d-<host>-<port>-<device>); keep it "
                                   "fixed so the broker keeps the session."),
         QStringLiteral("ID")},
        {kQueue, QStringLiteral("Keep up to N unsent readings while the broker is away; when full the "
                                "oldest are dropped and counted (1 to %1, default %2).")
                     .arg(kMaxMqttQueue)
                     .arg(kDefaultMqttQueue),
         QStringLiteral("N")},
        {kOfflineAfter, QStringLiteral("Publish \"offline\" on a device's availability topic after N polls in "
                                       "a row without an answer, \"online\" at its next answer (1 to %1; default %2 with a "
                                       "list of addresses, never with one device).")
                            .arg(kMostOfflineAfter)
                            .arg(kDefaultOfflineAfter),
         QStringLiteral("N")},
        {kDiscovery, QStringLiteral("Publish Home Assistant MQTT discovery (retained), so temperature "
                                    "and humidity appear there by themselves.")},
        {kDiscoveryPrefix, QStringLiteral("Home Assistant discovery prefix (default %1).")
                               .arg(QLatin1String(kDefaultDiscoveryPrefix)),
         QStringLiteral("PREFIX")},
    });
}

QString MqttHelpNotes()
{
    return QStringLiteral(
               "MQTT: each reading is one JSON message on PREFIX/<device>/state (QoS 1);\n"
               "PREFIX/<device>/availability is \"online\" while polling and \"offline\" after\n"
               "(retained; the broker's last will says \"offline\" if the program dies), and\n"
               "\"offline\" too while a device misses --mqtt-offline-after polls in a row. With a\n"
               "list of devices the last will goes to PREFIX/availability, the gateway's topic.\n"
               "The password comes from the environment variable %1 or from\n"
               "--mqtt-password-file, never from the command line. While the broker is away\n"
               "polling goes on; readings wait in the queue and are sent in order later.\n"
               "At the end, unsent readings get up to 5 s to reach the broker.\n")
        .arg(QLatin1String(kMqttPasswordVariable));
}

MqttRequest ReadMqttOptions(const QCommandLineParser& parser, int device, const QString& portName,
                            const QProcessEnvironment& environment)
{
    MqttRequest request;
    if (!parser.isSet(kMqtt)) {
        for (const QString& name : {kCa, kPasswordFile, kClientId, kQueue, kOfflineAfter, kDiscovery, kDiscoveryPrefix}) {
            if (parser.isSet(name))
                return Failed(kExitUsage, QStringLiteral("--%1 needs --mqtt URL").arg(name));
        }
        return request;
    }
    request.wanted = true;
    MqttSinkSettings& settings = request.settings;
    settings.device = device;

    QString error;
    const std::optional<MqttUrl> url = ParseMqttUrl(parser.value(kMqtt), error);
    if (!url)
        return Failed(kExitUsage, QStringLiteral("--mqtt: %1").arg(error));
    settings.url = *url;

    if (parser.isSet(kCa)) {
        if (!settings.url.tls)
            return Failed(kExitUsage, QStringLiteral("--mqtt-ca needs an mqtts:// URL"));
        settings.caFile = parser.value(kCa);
        QFile ca(settings.caFile);
        if (!ca.open(QIODevice::ReadOnly))
            return Failed(kExitFile, QStringLiteral("--mqtt-ca: cannot read '%1': %2")
                                         .arg(settings.caFile, ca.errorString()));
    }

    if (parser.isSet(kPasswordFile)) {
        if (settings.url.user.isEmpty())
            return Failed(kExitUsage, QStringLiteral("--mqtt-password-file needs a user name in the URL "
                                                     "(mqtt://USER@host/PREFIX)"));
        const Result<QByteArray, Failure> password =
            ReadPasswordFile(parser.value(kPasswordFile), QStringLiteral("--mqtt-password-file"));
        if (!password) return Failed(kExitFile, QString::fromStdString(password.error().text));
        settings.password = *password;
        if (std::optional<QString> warning =
                PasswordFileWarning(parser.value(kPasswordFile), QStringLiteral("--mqtt-password-file")))
            request.warnings << *warning;
    } else if (!settings.url.user.isEmpty() && environment.contains(QLatin1String(kMqttPasswordVariable))) {
        settings.password = environment.value(QLatin1String(kMqttPasswordVariable)).toUtf8();
    }

    if (parser.isSet(kQueue)) {
        bool ok = false;
        const qulonglong size = parser.value(kQueue).toULongLong(&ok);
        if (!ok || size < 1 || size > kMaxMqttQueue)
            return Failed(kExitUsage, QStringLiteral("--mqtt-queue must be a whole number from 1 to %1")
                                          .arg(kMaxMqttQueue));
        settings.queueCapacity = static_cast<std::size_t>(size);
    }

    if (parser.isSet(kOfflineAfter)) {
        bool ok = false;
        const int misses = parser.value(kOfflineAfter).toInt(&ok);
        if (!ok || misses < 1 || misses > kMostOfflineAfter)
            return Failed(kExitUsage, QStringLiteral("--mqtt-offline-after must be a whole number from 1 to %1 (got \"%2\")")
                                          .arg(kMostOfflineAfter)
                                          .arg(parser.value(kOfflineAfter)));
        settings.offlineAfter = misses;
    }

    settings.clientId = parser.isSet(kClientId) ? parser.value(kClientId) : DefaultClientId(device, portName);
    if (settings.clientId.isEmpty() || settings.clientId.toUtf8().size() > 65535)
        return Failed(kExitUsage, QStringLiteral("--mqtt-client-id must be 1 to 65535 bytes"));

    settings.haDiscovery = parser.isSet(kDiscovery);
    if (parser.isSet(kDiscoveryPrefix)) {
        settings.discoveryPrefix = parser.value(kDiscoveryPrefix);
        if (!IsUsableTopicPrefix(settings.discoveryPrefix, error))
            return Failed(kExitUsage, QStringLiteral("--ha-prefix: %1").arg(error));
    }
    return request;
}

}  // namespace qh::cli
