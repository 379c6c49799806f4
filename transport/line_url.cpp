#include "transport/line_url.h"

#include <QRegularExpression>
#include <QUrl>

#include "protocol/port_names.h"

namespace qh {

namespace {

const QString kForm = QStringLiteral("tcp://HOST:PORT or rfc2217://HOST:PORT");

// Letters, digits, hyphens and dots, as host names are written.
bool IsHostName(const QString& host) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

std::optional<LineUrl::Kind> KindOf(QStringView scheme) {
    if (scheme.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0) return LineUrl::Kind::Tcp;
    if (scheme.compare(QLatin1String("rfc2217"), Qt::CaseInsensitive) == 0) return LineUrl::Kind::Rfc2217;
    return std::nullopt;
}

std::optional<quint16> PortNumber(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int port = digits.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

// An IPv6 address, with a zone ("fe80::1%eth0") as the system takes it.
// QUrl's check of the address is Qt Core's own, so the line's name is
// checked without loading Qt Network.
bool IsIpv6Address(const QString& text) {
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QString address = percent < 0 ? text : text.left(percent);
    static const QRegularExpression zone(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (percent >= 0 && !zone.match(QStringView(text).mid(percent + 1)).hasMatch()) return false;
    if (!address.contains(QLatin1Char(':'))) return false;
    QUrl url;
    url.setHost(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

}  // namespace

QString LineUrl::Text() const {
    const QString scheme = kind == Kind::Tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217");
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

// Checked by hand: a poll asks it of its line each time it works out a
// timeout, and a regular expression was 5 % of a poll's CPU.
bool LooksLikeUrl(const QString& text) {
    // A character outside Latin-1 becomes '?', which no scheme holds either.
    return HasUrlScheme(text.toLatin1().toStdString());
}

std::optional<LineUrl> ParseLineUrl(const QString& text, QString& error) {
    const auto fail = [&](const QString& why) -> std::optional<LineUrl> {
        error = QStringLiteral("%1: %2 (the form is %3)").arg(text, why, kForm);
        return std::nullopt;
    };
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep < 0) return fail(QStringLiteral("not a network line"));
    const std::optional<LineUrl::Kind> kind = KindOf(QStringView(text).left(sep));
    if (!kind) return fail(QStringLiteral("only tcp:// and rfc2217:// lines are known"));
    const QString rest = text.mid(sep + 3);
    if (rest.contains(QLatin1Char('@'))) return fail(QStringLiteral("no user name or password belongs in a line's name"));
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return fail(QStringLiteral("nothing may follow the port"));

    LineUrl url;
    url.kind = *kind;
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1String("]:"));
        if (close < 0) return fail(QStringLiteral("an IPv6 address is written [ADDRESS]:PORT"));
        url.host = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
        if (!IsIpv6Address(url.host)) return fail(QStringLiteral("\"%1\" is no IPv6 address").arg(url.host));
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) return fail(QStringLiteral("the port is missing"));
        url.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (url.host.contains(QLatin1Char(':'))) return fail(QStringLiteral("an IPv6 address goes in brackets"));
        if (!IsHostName(url.host)) return fail(QStringLiteral("\"%1\" is no host name or address").arg(url.host));
    }
    const std::optional<quint16> port = PortNumber(portText);
    if (!port) return fail(QStringLiteral("the port must be a number from 1 to 65535 (got \"%1\")").arg(portText));
    url.port = *port;
    return url;
}

}  // namespace qh
