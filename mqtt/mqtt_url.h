#pragma once
// The broker address of `poll --mqtt`: mqtt://[user@]host[:port]/PREFIX or
// mqtts://... . No I/O; the password never travels in the URL.

#include <QString>

#include "engine/result.h"

namespace qh {

struct MqttUrl {
    bool tls = false;       // mqtts://
    QString user;           // empty: no user name
    QString host;           // name or address, IPv6 without brackets
    int port = 1883;        // 1883 for mqtt://, 8883 for mqtts:// unless given
    QString prefix;         // topic prefix without a trailing '/'
};

inline constexpr const char* kDefaultMqttPrefix = "qh7421d";

// The URL in `text`, or (Usage) a sentence that names what is wrong with it.
[[nodiscard]] Result<MqttUrl, Failure> ParseMqttUrl(const QString& text);

// Whether prefix can lead MQTT topics: no wildcards, no empty levels, no NUL,
// not the broker's $-space; a refusal (Usage) says why.
[[nodiscard]] Result<void, Failure> CheckTopicPrefix(const QString& prefix);

// host:port as a person reads it in messages ([::1]:1883 for IPv6).
QString BrokerName(const MqttUrl& url);

}  // namespace qh
