#include "cli/mqtt_options.h"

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

Failed<Failure> Refused(const QString& error) { return Failed{Failure{FailureKind::Usage, error.toStdString()}}; }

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

Result<std::optional<MqttSetUp>, Failure> ReadMqttOptions(const QCommandLineParser& parser,
                                                           const std::vector<MqttDevice>& devices,
                                                           const QString& portName,
                                                           const QProcessEnvironment& environment)
{
    if (!parser.isSet(kMqtt)) {
        for (const QString& name : {kCa, kPasswordFile, kClientId, kQueue, kOfflineAfter, kDiscovery, kDiscoveryPrefix}) {
            if (parser.isSet(name)) return Refused(QStringLiteral("--%1 needs --mqtt URL").arg(name));
        }
        return std::optional<MqttSetUp>();
    }
    const Result<MqttUrl, Failure> url = ParseMqttUrl(parser.value(kMqtt));
    if (!url) return Refused(QStringLiteral("--mqtt: %1").arg(QString::fromStdString(url.error().text)));
    MqttChoice choice;
    choice.url = *url;
    choice.devices = devices;
    choice.portName = portName;

    if (parser.isSet(kCa) && !url->tls) return Refused(QStringLiteral("--mqtt-ca needs an mqtts:// URL"));
    if (parser.isSet(kCa)) choice.caFile = parser.value(kCa);
    if (parser.isSet(kPasswordFile) && url->user.isEmpty())
        return Refused(QStringLiteral("--mqtt-password-file needs a user name in the URL (mqtt://USER@host/PREFIX)"));
    if (parser.isSet(kPasswordFile)) choice.passwordFile = parser.value(kPasswordFile);
    if (environment.contains(QLatin1String(kMqttPasswordVariable)))
        choice.password = environment.value(QLatin1String(kMqttPasswordVariable)).toUtf8();

    if (parser.isSet(kQueue)) {
        bool ok = false;
        const qulonglong size = parser.value(kQueue).toULongLong(&ok);
        if (!ok || size < 1 || size > kMaxMqttQueue)
            return Refused(QStringLiteral("--mqtt-queue must be a whole number from 1 to %1").arg(kMaxMqttQueue));
        choice.queue = static_cast<std::size_t>(size);
    }
    if (parser.isSet(kOfflineAfter)) {
        bool ok = false;
        const int misses = parser.value(kOfflineAfter).toInt(&ok);
        if (!ok || misses < 1 || misses > kMostOfflineAfter)
            return Refused(QStringLiteral("--mqtt-offline-after must be a whole number from 1 to %1 (got \"%2\")")
                               .arg(kMostOfflineAfter)
                               .arg(parser.value(kOfflineAfter)));
        choice.offlineAfter = misses;
    }
    if (parser.isSet(kClientId)) {
        choice.clientId = parser.value(kClientId);
        if (choice.clientId.isEmpty() || choice.clientId.toUtf8().size() > 65535)
            return Refused(QStringLiteral("--mqtt-client-id must be 1 to 65535 bytes"));
    }
    choice.haDiscovery = parser.isSet(kDiscovery);
    if (parser.isSet(kDiscoveryPrefix)) {
        choice.haPrefix = parser.value(kDiscoveryPrefix);
        if (const Result<void, Failure> usable = CheckTopicPrefix(choice.haPrefix); !usable)
            return Refused(QStringLiteral("--ha-prefix: %1").arg(QString::fromStdString(usable.error().text)));
    }
    Result<MqttSetUp, Failure> setUp =
        BuildMqttSettings(choice, {QStringLiteral("--mqtt-ca"), QStringLiteral("--mqtt-password-file")});
    if (!setUp) return Failed{setUp.error()};
    return std::optional<MqttSetUp>(std::move(*setUp));
}

}  // namespace qh::cli
