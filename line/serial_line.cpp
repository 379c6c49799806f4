#include "line/serial_line.h"

#include <QFileInfo>

#include "engine/exchange_rules.h"
#include "transport/line_port_factory.h"

namespace qh {

namespace {

QString Reason(const LinePort& port) {
    switch (port.lineError()) {
    case LineError::Missing:
        return QStringLiteral("missing (no such device)");
    case LineError::Busy:
        return QStringLiteral("busy (another program holds it open)");
    case LineError::Permission:
        return QStringLiteral("permission denied (join the group that owns it, usually: sudo usermod -aG dialout $USER, then log in again)");
    default:
        return port.errorString();
    }
}

}  // namespace

Result<void, Failure> OpenLine(LinePort& port, const Endpoint& line, qint32 baud, std::optional<int> timeoutMs) {
    const QString device = QString::fromStdString(EndpointText(line));
    const auto fail = [&device](const QString& why) -> Result<void, Failure> {
        return Failed{Failure{FailureKind::Line, QStringLiteral("cannot open %1: %2").arg(device, why).toStdString()}};
    };
    const bool remote = IsRemote(line);
#ifdef Q_OS_UNIX
    if (!remote && !QFileInfo::exists(device)) return fail(QStringLiteral("missing (no such device)"));
#endif
    if (!port.Open(line, baud) || (remote && !port.WaitReady(ConnectWaitMs(timeoutMs)))) return fail(Reason(port));
    return {};
}

Result<std::unique_ptr<LinePort>, Failure> OpenLine(const Endpoint& line, qint32 baud, std::optional<int> timeoutMs) {
    std::unique_ptr<LinePort> port = MakeLinePort(line);
    if (Result<void, Failure> opened = OpenLine(*port, line, baud, timeoutMs); !opened) return Failed{opened.error()};
    return port;
}

}  // namespace qh
