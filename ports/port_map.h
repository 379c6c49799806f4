#pragma once
// Where a port number leads: the one place that knows how "COMn" becomes a
// line on this system.

#include <QString>

#include "protocol/port_names.h"

namespace qh {

// Windows: "COMn". Elsewhere: <programDir>/ports/COMn when that entry exists
// (a link to a real device, a USB adapter or a simulator's pseudo-terminal),
// otherwise /dev/ttyS(n-1). An entry that is a link whose text is a network
// line (tcp://HOST:PORT, rfc2217://HOST:PORT) gives that line. With the
// entry's RS-485 mark beside it, its device opens in RS-485 mode; with its
// echo mark, the line is one that echoes (a Modbus TCP gateway's never is).
Result<Endpoint, UnusableLink> EndpointForPort(int port, const QString& programDir);

// Where COMn leads as it is shown: the device, the network line, or the text
// of a link that names none.
QString ShownTarget(const Result<Endpoint, UnusableLink>& target);

}  // namespace qh
