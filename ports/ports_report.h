#pragma once
// The text of "qh7421d-cli ports": COM1 to COM16 with the device each leads
// to, and the serial adapters plugged in.

#include <QList>
#include <QString>

#include "ports/port_survey.h"

namespace qh {

// "present", "missing" or "permission denied".
QString AccessText(DeviceAccess access);

// The fix for a device the user may not open, naming the group that owns it.
QString PermissionFix(const QString& group);

// Windows: the system's serial ports, each with its driver's device name;
// COMn opens the system's COMn and nothing is mapped.
QString SystemPortsReport(const QList<SerialAdapter>& ports);

QString PortsReport(const QString& settingsDir, const QList<PortMapping>& ports, const QList<SerialAdapter>& adapters);

}  // namespace qh
