/*
 * Gives every serial line its default ways to send and wait, and one place where a failure's kind
 * and text are recorded together; Break also signals it, Fail leaves that to the caller's return
 * value.
 */
#include "transport/line_port.h"

namespace qh {

Result<void, QString> LinePort::Send(const QByteArray& bytes) {
    // A short write counts as a failure, as -1 does.
    if (write(bytes) != bytes.size()) return Failed{errorString()};
    return {};
}

bool LinePort::WaitReady(int msecs) {
    Q_UNUSED(msecs);
    return isOpen();
}

const SerialDevice* LinePort::SerialOf(const Endpoint& line) {
    const SerialDevice* serial = std::get_if<SerialDevice>(&line);
    if (!serial) Fail(LineError::Other, QStringLiteral("%1 is no serial port").arg(QString::fromStdString(EndpointText(line))));
    return serial;
}

bool LinePort::Fail(LineError error, const QString& text) {
    error_ = error;
    setErrorString(text);
    return false;
}

void LinePort::Break(LineError error, const QString& text) {
    Fail(error, text);
    emit failed(error);
}

}  // namespace qh
