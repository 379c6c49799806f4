/*
 * Turns a broker URL into its connection parts and topic prefix, or into a Usage failure with a
 * message for the user. ParseMqttUrl() stops at the first fault it finds and leaves the prefix to
 * CheckTopicPrefix(), whose error it passes on unchanged. BrokerName() builds the host and port
 * text back from the result.
 */
#include "mqtt/mqtt_url.h"

#include <QUrl>

namespace qh {

namespace {

Failure Refused(const QString& why) { return Failure{FailureKind::Usage, why.toStdString()}; }

}  // namespace

Result<void, Failure> CheckTopicPrefix(const QString& prefix)
{
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#'))) {
        return Failed{Refused(QStringLiteral("the topic prefix must not contain the wildcards '+' or '#'"))};
    }
    // NUL is a control character too; testing it first gives it its own message.
    if (prefix.contains(QChar(u'\0'))) {
        return Failed{Refused(QStringLiteral("the topic prefix must not contain a NUL character"))};
    }
    // MQTT asks for neither in topics; brokers and subscribers differ on them.
    for (const char32_t code : prefix.toUcs4()) {
        // Tested on whole code points, so a noncharacter above U+FFFF, a surrogate pair in the
        // QString, is caught as well.
        if (QChar::isNonCharacter(code) || QChar::category(code) == QChar::Other_Control) {
            return Failed{Refused(QStringLiteral("the topic prefix must not contain control characters or Unicode noncharacters"))};
        }
    }
    if (prefix.startsWith(QLatin1Char('$'))) {
        return Failed{Refused(QStringLiteral("the topic prefix must not start with '$' (reserved for the broker)"))};
    }
    // Splitting "a//b" gives "a", "" and "b"; a slash at either end leaves an empty level too.
    if (prefix.isEmpty() || prefix.split(QLatin1Char('/')).contains(QString())) {
        return Failed{Refused(QStringLiteral("the topic prefix must not have empty levels ('//')"))};
    }
    return {};
}

Result<MqttUrl, Failure> ParseMqttUrl(const QString& text)
{
    const QString usage = QStringLiteral(" (expected mqtt://[user@]host[:port]/PREFIX or mqtts://...)");
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid()) {
        return Failed{Refused(QStringLiteral("malformed broker URL '%1'").arg(text) + usage)};
    }

    MqttUrl result;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mqtts")) {
#ifdef QH_MQTT_WITHOUT_TLS
        // No OpenSSL for this build's libmosquitto; a plain connection in its
        // place would send the password in the clear.
        return Failed{Refused(QStringLiteral("mqtts:// (TLS) is not in the Windows build, whose MQTT library has no TLS; "
                                             "publish over mqtt:// on a trusted network, or with the Linux build"))};
#endif
        result.tls = true;
        result.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        return Failed{Refused(QStringLiteral("the broker URL '%1' must start with mqtt:// or mqtts://").arg(text))};
    }
    if (url.host().isEmpty()) {
        return Failed{Refused(QStringLiteral("the broker URL '%1' names no host").arg(text) + usage)};
    }
    // For "user:@host" the password is empty, but the colon still shows in the user info.
    if (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':'))) {
        return Failed{Refused(QStringLiteral("the broker URL must not hold a password: give it in "
                               "QH7421D_MQTT_PASSWORD or --mqtt-password-file"))};
    }
    // QUrl gives -1 when the URL names no port, so 0 was written out; -1 keeps the scheme's
    // default further down.
    if (url.port() == 0) {
        return Failed{Refused(QStringLiteral("the broker port must be 1 to 65535"))};
    }
    if (url.hasQuery() || url.hasFragment()) {
        return Failed{Refused(QStringLiteral("the broker URL '%1' must not have a query or fragment").arg(text) + usage)};
    }

    result.host = url.host(QUrl::FullyDecoded);
    result.user = url.userName(QUrl::FullyDecoded);
    if (url.port() > 0)
        result.port = url.port();

    // Decoded before the check, so "%23" is refused as '#'. One slash goes from each end:
    // "/home/qh/" becomes "home/qh", "/" becomes the default prefix, and "//a" keeps a slash and
    // is refused.
    QString prefix = url.path(QUrl::FullyDecoded);
    if (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (prefix.isEmpty())
        prefix = QLatin1String(kDefaultMqttPrefix);
    if (Result<void, Failure> usable = CheckTopicPrefix(prefix); !usable)
        return Failed{usable.error()};
    result.prefix = prefix;
    return result;
}

QString BrokerName(const MqttUrl& url)
{
    // A colon in the host means an IPv6 address; brackets keep it apart from the port, as in
    // "[::1]:8883".
    const QString host = url.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(url.host)
                             : url.host;
    return QStringLiteral("%1:%2").arg(host).arg(url.port);
}

}  // namespace qh
