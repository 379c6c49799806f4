#include "transport/rfc2217_line_port.h"

#include <QEventLoop>
#include <QTimer>

namespace qh {

namespace {

QByteArray Wire(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }
std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

bool Rfc2217LinePort::SetBaudRate(qint32 baud) {
    NetLinePort::SetBaudRate(baud);
    if (!Connected()) return true;  // set when the connection is made
    if (const Result<void, QString> sent = WireWrite(Wire(TelnetCodec::SetBaudRate(static_cast<std::uint32_t>(baud)))); !sent)
        return Fail(LineError::Other, QStringLiteral("cannot set the remote port's rate: %1").arg(sent.error()));
    AwaitConfirmation(baud);
    return true;
}

// Reached, the line is open as a tcp:// one is: a break before or while the
// rate is confirmed is a break of the open line, connected again by its redial.
bool Rfc2217LinePort::WaitReady(int msecs) {
    if (!NetLinePort::WaitReady(msecs)) return false;
    if (Connected()) AwaitConfirmation(BaudRate());
    return true;
}

QByteArray Rfc2217LinePort::Outgoing(const QByteArray& data) { return Wire(TelnetCodec::Escape(Bytes(data))); }

QByteArray Rfc2217LinePort::Incoming(const QByteArray& wire) {
    const std::optional<std::uint32_t> before = codec_.ConfirmedBaud();
    const TelnetCodec::Taken taken = codec_.Take(Bytes(wire));
    const QByteArray data = Wire(taken.data);
    if (!taken.replies.empty()) (void)WireWrite(Wire(taken.replies));  // dropped when the peer reads nothing
    if (codec_.ConfirmedBaud() && codec_.ConfirmedBaud() != before) emit rateConfirmed();
    return data;
}

// A new connection is a new Telnet session.
void Rfc2217LinePort::OnConnected() {
    (void)WireWrite(Wire(codec_.Restart(static_cast<std::uint32_t>(BaudRate()))));
}

// The server answers once it has set the port; a break ends the wait too.
void Rfc2217LinePort::AwaitConfirmation(qint32 baud) {
    if (codec_.ConfirmedBaud() == static_cast<std::uint32_t>(baud)) return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &LinePort::failed, &loop, &QEventLoop::quit);
    // A confirmation of another rate leaves the loop running. The loop is the context object, so
    // the connection ends with it.
    connect(this, &Rfc2217LinePort::rateConfirmed, &loop, [&] {
        if (codec_.ConfirmedBaud() == static_cast<std::uint32_t>(baud)) loop.quit();
    });
    limit.start(kRateConfirmMs);
    loop.exec();
}

}  // namespace qh
