#pragma once
// The broker address of `poll --mqtt`: mqtt://[user@]host[:port]/PREFIX or
// mqtts://... . No I/O; the password never travels in the URL.

#include <QString>
#include <optional>

namespace qh {

struct MqttUrl {
    bool tls = false;       // mqtts://
    QString user;           // empty: no user name
    QString host;           // name or address, IPv6 without brackets
    int port = 1883;        // 1883 for mqtt://, 8883 for mqtts:// unless given
    QString prefix;         // topic prefix without a trailing '/'
};

inline constexpr const char* kDefaultMqttPrefix = "qh7421d";

// Parses text; on failure returns nothing and sets error to a sentence that
// names what is wrong with the URL.
std::optional<MqttUrl> ParseMqttUrl(const QString& text, QString& error);

// Whether prefix can lead MQTT topics: no wildcards, no empty levels, no NUL,
// not the broker's $-space. false: error says why.
bool IsUsableTopicPrefix(const QString& prefix, QString& error);

// host:port as a person reads it in messages ([::1]:1883 for IPv6).
QString BrokerName(const MqttUrl& url);

}  // namespace qh
