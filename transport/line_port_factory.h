#pragma once
// The transport that reaches a line: the system's serial port (COMn on
// Windows, a device path elsewhere) or a serial device server over TCP or
// RFC 2217. A line made for one endpoint serves every endpoint of its kind.

#include <QObject>
#include <memory>

#include "protocol/endpoint.h"
#include "transport/line_port.h"

namespace qh {

std::unique_ptr<LinePort> MakeLinePort(const Endpoint& line, QObject* parent = nullptr);

}  // namespace qh
