#pragma once
// Opening the line 8N1, with a message that says why it failed.

#include <QString>
#include <memory>

#include "engine/result.h"
#include "protocol/endpoint.h"
#include "transport/line_port.h"

namespace qh {

// Opens `line` on `port` (made for it by MakeLinePort) for reading and
// writing at `baud`, 8 data bits, no parity, 1 stop bit, no flow control.
// The open is exclusive, so a port another program holds is refused as busy.
// A failure of kind Line names the line and the reason (missing, busy,
// permission denied and the fix). A network line is open once connected,
// within the engine's connect wait for `timeoutMs`; refused, unknown or
// silent hosts fail like a missing device.
Result<void, Failure> OpenLine(LinePort& port, const Endpoint& line, qint32 baud, std::optional<int> timeoutMs);

// Without opening it: (Line) a local device that is not there, in the words
// OpenLine fails with; a network line is only known when it is dialled.
[[nodiscard]] Result<void, Failure> LinePresent(const Endpoint& line);

// The port for `line` (MakeLinePort), opened as above.
Result<std::unique_ptr<LinePort>, Failure> OpenLine(const Endpoint& line, qint32 baud, std::optional<int> timeoutMs);

}  // namespace qh
