#include "line/serial_line.h"

#include <QFileInfo>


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

Result<void, Failure> OpenLine(LinePort& port, const QString& device, qint32 baud, int connectWaitMs) {
    const auto fail = [&device](const QString& why) -> Result<void, Failure> {
        return Failed{Failure{FailureKind::Line, QStringLiteral("cannot open %1: %2").arg(device, why).toStdString()}};
    };
    // The factory made the port from the name: a network line is one that reconnects.
    const bool remote = port.Reconnects();
#ifdef Q_OS_UNIX
    if (!remote && !QFileInfo::exists(device)) return fail(QStringLiteral("missing (no such device)"));
#endif
    if (!port.Open(device, baud) || (remote && !port.WaitReady(connectWaitMs))) return fail(Reason(port));
    return {};
}

}  // namespace qh
