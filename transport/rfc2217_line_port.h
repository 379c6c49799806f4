#pragma once
// A line behind the network reached by RFC 2217 (rfc2217://HOST:PORT): the
// device server's port is set to the rate asked for, 8N1, when the
// connection is made and whenever the rate changes, as a local port is.
// Waiting calls (WaitReady, SetBaudRate) return once the server confirmed
// the rate, so the next request goes at it; a server that never confirms
// is waited for at most kRateConfirmMs, and one that drops the connection
// meanwhile is connected again as any break of the line is.

#include "transport/net_line_port.h"
#include "protocol/telnet_codec.h"

namespace qh {

class Rfc2217LinePort final : public NetLinePort {
    Q_OBJECT
public:
    using NetLinePort::NetLinePort;

    bool SetBaudRate(qint32 baud) override;
    bool WaitReady(int msecs) override;

signals:
    void rateConfirmed();

protected:
    QByteArray Outgoing(const QByteArray& data) override;
    QByteArray Incoming(const QByteArray& wire) override;
    void OnConnected() override;

private:
    void AwaitConfirmation(qint32 baud);

    TelnetCodec codec_;
};

}  // namespace qh
