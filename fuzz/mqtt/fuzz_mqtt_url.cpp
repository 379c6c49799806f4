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
    const qh::Result<qh::MqttUrl, qh::Failure> url = qh::ParseMqttUrl(text);
    if (!url) {
        Check(!url.error().text.empty() && url.error().kind == qh::FailureKind::Usage);
        return 0;
    }
    Check(!url->host.isEmpty());
    Check(url->port >= 1 && url->port <= 65535);
    Check(qh::CheckTopicPrefix(url->prefix).ok());
    Check(!qh::BrokerName(*url).isEmpty());

    QUrl written;
    written.setScheme(url->tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"));
    written.setUserName(url->user, QUrl::DecodedMode);
    written.setHost(url->host, QUrl::DecodedMode);
    written.setPort(url->port);
    written.setPath(QLatin1Char('/') + url->prefix, QUrl::DecodedMode);
    const qh::Result<qh::MqttUrl, qh::Failure> again = qh::ParseMqttUrl(written.toString(QUrl::FullyEncoded));
    Check(again.ok());
    Check(again->tls == url->tls && again->user == url->user && again->host == url->host && again->port == url->port &&
          again->prefix == url->prefix);
    return 0;
}
