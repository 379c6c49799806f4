#include "line/serial_line.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qh {

namespace {

// QSerialPort reports a held port and a forbidden one alike as a permission
// error; the file's own permissions tell them apart.
bool MayReadAndWrite(const QString& device) {
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

QString Reason(QSerialPort::SerialPortError error, const QString& device, const QString& detail) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("missing (no such device)");
    case QSerialPort::PermissionError:
        if (!MayReadAndWrite(device))
            return QStringLiteral("permission denied (join the group that owns it, usually: sudo usermod -aG dialout $USER, then log in again)");
        return QStringLiteral("busy (another program holds it open)");
    default:
        return detail;
    }
}

}  // namespace

bool OpenLine(QSerialPort& port, const QString& device, qint32 baud, QString& error) {
    port.setPortName(device);
#ifdef Q_OS_UNIX
    if (!QFileInfo::exists(device)) {
        error = QStringLiteral("cannot open %1: missing (no such device)").arg(device);
        return false;
    }
#endif
    if (!port.open(QIODevice::ReadWrite)) {
        error = QStringLiteral("cannot open %1: %2").arg(device, Reason(port.error(), device, port.errorString()));
        return false;
    }
    const bool settled = port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8) &&
                         port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
                         port.setFlowControl(QSerialPort::NoFlowControl);
    if (!settled) {
        error = QStringLiteral("cannot set %1 to %2 baud, 8N1: %3").arg(device).arg(baud).arg(port.errorString());
        port.close();
        return false;
    }
    return true;
}

}  // namespace qh
