#pragma once
// Opening the serial line 8N1, with a message that says why it failed.

#include <QString>

#include "engine/result.h"
#include "transport/line_port.h"

namespace qh {

// Opens `device` on `port` for reading and writing at `baud`, 8 data bits,
// no parity, 1 stop bit, no flow control. The open is exclusive, so a port
// another program holds is refused as busy. A line that cannot be opened is
// a failure of kind Line whose text names the device and the reason
// (missing, busy, permission denied and the fix). A network line (tcp://, rfc2217://) is open once
// connected, within `connectWaitMs`; refused, unknown or silent hosts fail
// like a missing device.
Result<void, Failure> OpenLine(LinePort& port, const QString& device, qint32 baud, int connectWaitMs);

}  // namespace qh
