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

Result<void, Failure> CannotOpen(const Endpoint& line, const QString& why) {
    const QString device = QString::fromStdString(EndpointText(line));
    return Failed{Failure{FailureKind::Line, QStringLiteral("cannot open %1: %2").arg(device, why).toStdString()}};
}

}  // namespace

Result<void, Failure> LinePresent(const Endpoint& line) {
#ifdef Q_OS_UNIX
    if (!IsRemote(line) && !QFileInfo::exists(QString::fromStdString(EndpointText(line))))
        return CannotOpen(line, QStringLiteral("missing (no such device)"));
#endif
    return {};
}

Result<void, Failure> OpenLine(LinePort& port, const Endpoint& line, qint32 baud, std::optional<int> timeoutMs) {
    const auto fail = [&line](const QString& why) { return CannotOpen(line, why); };
    const bool remote = IsRemote(line);
    if (const Result<void, Failure> present = LinePresent(line); !present) return present;
    if (!port.Open(line, baud) || (remote && !port.WaitReady(ConnectWaitMs(timeoutMs)))) return fail(Reason(port));
    return {};
}

Result<std::unique_ptr<LinePort>, Failure> OpenLine(const Endpoint& line, qint32 baud, std::optional<int> timeoutMs) {
    std::unique_ptr<LinePort> port = MakeLinePort(line);
    if (Result<void, Failure> opened = OpenLine(*port, line, baud, timeoutMs); !opened) return Failed{opened.error()};
    return port;
}

}  // namespace qh
