#include "outputs/run_outputs.h"

#include <QCryptographicHash>

namespace qh {

namespace {

constexpr char kDigestMark[] = "sha256:";

// The password as a kept description holds it.
std::optional<QByteArray> Digest(const std::optional<QByteArray>& password) {
    if (!password || password->startsWith(kDigestMark)) return password;
    return kDigestMark + QCryptographicHash::hash(*password, QCryptographicHash::Sha256).toHex();
}

}  // namespace

bool operator==(const ListenAddress& a, const ListenAddress& b) { return a.host == b.host && a.port == b.port; }

bool operator==(const HttpOutput& a, const HttpOutput& b) {
    return a.address == b.address && a.offlineAfter == b.offlineAfter && a.webConfigFile == b.webConfigFile;
}

bool operator==(const MqttUrl& a, const MqttUrl& b) {
    return a.tls == b.tls && a.user == b.user && a.host == b.host && a.port == b.port && a.prefix == b.prefix;
}

bool SameMqttConnection(const MqttSinkSettings& a, const MqttSinkSettings& b) {
    return a.url == b.url && Digest(a.password) == Digest(b.password) && a.caFile == b.caFile &&
           a.clientId == b.clientId && a.queueCapacity == b.queueCapacity && WillTopic(a) == WillTopic(b) &&
           a.connectTimeoutMs == b.connectTimeoutMs && a.drainTimeoutMs == b.drainTimeoutMs;
}

bool SameMqtt(const MqttSinkSettings& a, const MqttSinkSettings& b) {
    const auto sameDevices = [&] {
        if (a.devices.size() != b.devices.size()) return false;
        for (std::size_t i = 0; i < a.devices.size(); ++i)
            if (a.devices[i].address != b.devices[i].address || a.devices[i].name != b.devices[i].name) return false;
        return true;
    };
    return a.url == b.url && Digest(a.password) == Digest(b.password) && a.caFile == b.caFile &&
           a.clientId == b.clientId && a.queueCapacity == b.queueCapacity && a.haDiscovery == b.haDiscovery &&
           a.discoveryPrefix == b.discoveryPrefix && a.device == b.device && sameDevices() &&
           a.offlineAfter == b.offlineAfter && a.connectTimeoutMs == b.connectTimeoutMs &&
           a.drainTimeoutMs == b.drainTimeoutMs;
}

RunOutputs WithoutPassword(RunOutputs outputs) {
    if (outputs.mqtt) outputs.mqtt->password = Digest(outputs.mqtt->password);
    return outputs;
}

}  // namespace qh
