#include "line/port_choice.h"

#include "ports/port_map.h"

namespace qh {

Result<void, Failure> SetComPort(int number, const QString& settingsFolder, Connection& connection) {
    Result<Endpoint, UnusableLink> line = EndpointForPort(number, settingsFolder);
    if (!line)
        return Failed{Failure{FailureKind::Line, "cannot open " + line.error().text + ": " + line.error().why}};
    connection.line = std::move(*line);
    connection.portName = QStringLiteral("COM%1").arg(number);
    return {};
}

Result<void, Failure> SetRs485(const QString& label, Connection& connection) {
    SerialDevice* serial = std::get_if<SerialDevice>(&connection.line);
    if (!serial)
        return Failed{Failure{FailureKind::Usage, (label + QStringLiteral(" is for a local serial port; on %1 the device "
                                                                          "server drives the transceiver"))
                                                      .arg(connection.portName)
                                                      .toStdString()}};
    serial->rs485 = true;
    return {};
}

Result<void, Failure> SetPort(const QString& text, const QString& label, const QString& settingsFolder,
                              Connection& connection) {
    const Result<PortName, std::string> name = ParsePortName(text.toStdString());
    if (!name) return Failed{Failure{FailureKind::Usage, label.toStdString() + ' ' + name.error()}};
    return std::visit(Overloaded{
                          [&](const ComPort& com) { return SetComPort(com.number, settingsFolder, connection); },
                          [&](const Endpoint& line) -> Result<void, Failure> {
                              connection.line = line;
                              connection.portName = QString::fromStdString(EndpointText(line));
                              return {};
                          },
                      },
                      *name);
}

}  // namespace qh
