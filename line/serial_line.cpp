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

bool OpenLine(LinePort& port, const QString& device, qint32 baud, QString& error, int connectWaitMs) {
    // The factory made the port from the name: a network line is one that reconnects.
    const bool remote = port.Reconnects();
#ifdef Q_OS_UNIX
    if (!remote && !QFileInfo::exists(device)) {
        error = QStringLiteral("cannot open %1: missing (no such device)").arg(device);
        return false;
    }
#endif
    if (!port.Open(device, baud) || (remote && !port.WaitReady(connectWaitMs))) {
        error = QStringLiteral("cannot open %1: %2").arg(device, Reason(port));
        return false;
    }
    return true;
}

}  // namespace qh
