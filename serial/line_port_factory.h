#pragma once
// The transport that reaches `device`: today the system's serial port (COMn
// on Windows, a device path elsewhere).

#include <QObject>
#include <QString>
#include <memory>

#include "serial/line_port.h"

namespace qh {

std::unique_ptr<LinePort> MakeLinePort(const QString& device, QObject* parent = nullptr);

}  // namespace qh
