#pragma once
// A line behind the network reached by RFC 2217 (rfc2217://HOST:PORT): the
// device server's port is set to the rate asked for, 8N1, when the
// connection is made and whenever the rate changes, as a local port is.

#include "serial/net_line_port.h"
#include "serial/telnet_codec.h"

namespace qh {

class Rfc2217LinePort final : public NetLinePort {
    Q_OBJECT
public:
    using NetLinePort::NetLinePort;

    bool SetBaudRate(qint32 baud) override;

protected:
    QByteArray Outgoing(const QByteArray& data) override { return TelnetCodec::Escape(data); }
    QByteArray Incoming(const QByteArray& wire) override;
    void OnConnected() override;

private:
    TelnetCodec codec_;
};

}  // namespace qh
