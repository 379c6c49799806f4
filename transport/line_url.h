#pragma once
// A line behind the network, named as tcp://HOST:PORT (the RTU frames as they
// are on a TCP connection) or rfc2217://HOST:PORT (Telnet with the remote
// port's settings). The host is only ever connected to; no credentials, path
// or query belong in these names.

#include <QString>
#include <optional>

#include "protocol/result.h"

namespace qh {

struct LineUrl {
    enum class Kind { Tcp, Rfc2217 };
    Kind kind = Kind::Tcp;
    QString host;  // a name, an IPv4 address or an IPv6 address (without brackets)
    quint16 port = 0;

    // The name as it is shown: tcp://HOST:PORT, IPv6 in brackets.
    QString Text() const;
};

// True for any text of the form SCHEME://...: such a --port is a network line
// or a mistake, never a device path.
bool LooksLikeUrl(const QString& text);

// The line, or what is wrong, unless the text is exactly tcp://HOST:PORT or
// rfc2217://HOST:PORT with a port from 1 to 65535.
Result<LineUrl, QString> ParseLineUrl(const QString& text);

}  // namespace qh
