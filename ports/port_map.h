#pragma once
// Where a port number leads: the one place that knows how "COMn" becomes a
// device on this system.

#include <QString>

namespace qh {

// Windows: "COMn". Elsewhere: <programDir>/ports/COMn when that entry exists
// (a link to a real device, a USB adapter or a simulator's pseudo-terminal),
// otherwise /dev/ttyS(n-1). An entry that is a link whose text is a network
// line (tcp://HOST:PORT, rfc2217://HOST:PORT) gives that text.
QString DeviceForPort(int port, const QString& programDir);

}  // namespace qh
