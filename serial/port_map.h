#pragma once
// Where a port number leads: the one place that knows how "COMn" becomes a
// device on this system.

#include <QString>

namespace qh {

// Windows: "COMn". Elsewhere: <programDir>/ports/COMn when that entry exists
// (a link to a real device, a USB adapter or a simulator's pseudo-terminal),
// otherwise /dev/ttyS(n-1).
QString DeviceForPort(int port, const QString& programDir);

}  // namespace qh
