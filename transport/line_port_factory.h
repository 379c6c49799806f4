#pragma once
// The transport that reaches `device`: a network line for tcp://HOST:PORT or
// rfc2217://HOST:PORT (a malformed one fails to open), otherwise the system's serial port (COMn on Windows, a device path elsewhere).

#include <QObject>
#include <QString>
#include <memory>

#include "transport/line_port.h"

namespace qh {

std::unique_ptr<LinePort> MakeLinePort(const QString& device, QObject* parent = nullptr);

// The kind of transport MakeLinePort gives for `device`: "serial", "tcp" or
// "rfc2217"; a line made for one device serves every device of its kind.
QString TransportOf(const QString& device);

}  // namespace qh
