#include "serial/rfc2217_line_port.h"

namespace qh {

bool Rfc2217LinePort::SetBaudRate(qint32 baud) {
    NetLinePort::SetBaudRate(baud);
    // Bytes sent after it reach the remote port at the new rate.
    if (Connected() && !WireWrite(TelnetCodec::SetBaudRate(static_cast<std::uint32_t>(baud))))
        return Fail(LineError::Other, QStringLiteral("cannot set the remote port's rate: %1").arg(errorString()));
    return true;
}

QByteArray Rfc2217LinePort::Incoming(const QByteArray& wire) {
    const QByteArray data = codec_.Feed(wire);
    const QByteArray replies = codec_.TakeReplies();
    if (!replies.isEmpty()) WireWrite(replies);
    return data;
}

// A new connection is a new Telnet session.
void Rfc2217LinePort::OnConnected() {
    codec_ = TelnetCodec();
    WireWrite(codec_.Greeting() + TelnetCodec::LineSettings(static_cast<std::uint32_t>(BaudRate())));
}

}  // namespace qh
