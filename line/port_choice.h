#pragma once
// A port as a user names it (on the command line or in a gateway's file):
// COMn as the window maps it, a line behind the network, or a device path.

#include <QString>

#include "engine/result.h"
#include "line/connection.h"

namespace qh {

// Sets connection's line and portName from `text`; `label` names the
// option or key in the message of a failure (kind Usage). A COMn mapped to a
// link that names no network line fails as opening it would (kind Line).
Result<void, Failure> SetPort(const QString& text, const QString& label, const QString& settingsFolder,
                              Connection& connection);

// Sets connection's line and portName to COMn as the settings folder maps it.
Result<void, Failure> SetComPort(int number, const QString& settingsFolder, Connection& connection);

// Opens connection's serial port in RS-485 mode; a line behind the network
// is refused (kind Usage), `label` naming the option or key.
Result<void, Failure> SetRs485(const QString& label, Connection& connection);

}  // namespace qh
