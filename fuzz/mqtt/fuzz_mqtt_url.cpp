// Broker URLs on any text: an accepted one has a host, a port and a prefix
// topics can start with, and its parts written out again read the same.
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mqtt/mqtt_url.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<qh::MqttUrl> url = qh::ParseMqttUrl(text, error);
    if (!url) {
        Check(!error.isEmpty());
        return 0;
    }
    Check(!url->host.isEmpty());
    Check(url->port >= 1 && url->port <= 65535);
    QString prefixError;
    Check(qh::IsUsableTopicPrefix(url->prefix, prefixError));
    Check(!qh::BrokerName(*url).isEmpty());

    QUrl written;
    written.setScheme(url->tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"));
    written.setUserName(url->user, QUrl::DecodedMode);
    written.setHost(url->host, QUrl::DecodedMode);
    written.setPort(url->port);
    written.setPath(QLatin1Char('/') + url->prefix, QUrl::DecodedMode);
    const std::optional<qh::MqttUrl> again = qh::ParseMqttUrl(written.toString(QUrl::FullyEncoded), error);
    Check(again.has_value());
    Check(again->tls == url->tls && again->user == url->user && again->host == url->host && again->port == url->port &&
          again->prefix == url->prefix);
    return 0;
}
