#include "transport/line_url.h"

#include "protocol/port_names.h"

namespace qh {

QString LineUrl::Text() const {
    const LineAddress address{kind == Kind::Tcp ? LineAddress::Kind::Tcp : LineAddress::Kind::Rfc2217, host.toStdString(), port};
    return QString::fromStdString(address.Text());
}

// Checked by hand: a poll asks it of its line each time it works out a
// timeout, and a regular expression was 5 % of a poll's CPU.
bool LooksLikeUrl(const QString& text) {
    // A character outside Latin-1 becomes '?', which no scheme holds either.
    return HasUrlScheme(text.toLatin1().toStdString());
}

Result<LineUrl, QString> ParseLineUrl(const QString& text) {
    const Result<LineAddress, std::string> address = ParseLineAddress(text.toStdString());
    if (!address) return Failed{QString::fromStdString(address.error())};
    LineUrl url;
    url.kind = address->kind == LineAddress::Kind::Tcp ? LineUrl::Kind::Tcp : LineUrl::Kind::Rfc2217;
    url.host = QString::fromStdString(address->host);
    url.port = address->port;
    return url;
}

}  // namespace qh
