#pragma once
// The Win32 serial calls that open and set up a port, apart from the line's
// event handling (win_line_port.h).

#include <QString>
#include <windows.h>

#include "transport/line_port.h"

namespace qh {

// "COM3" (or "\\.\COM3") as CreateFile wants it: "\\.\COM3", which also
// reaches COM10 and above.
QString WinDeviceName(const QString& device);

// The port opened exclusively for overlapped reading and writing, or
// INVALID_HANDLE_VALUE with `error` and `text` saying why.
HANDLE OpenComm(const QString& device, LineError& error, QString& text);

// `baud`, 8N1, no flow control, DTR and RTS on; reads that return at once
// with what is there. False with `text`.
bool SetUpComm(HANDLE handle, qint32 baud, QString& text);
// The same line settings at `baud`; with rtsToggle RTS stays toggled (SetRtsToggle).
bool SetCommBaud(HANDLE handle, qint32 baud, bool rtsToggle, QString& text);
// RTS on while sending and off after (RTS_CONTROL_TOGGLE), for an RS-485
// transceiver whose direction follows RTS. False with the message that says
// the driver offers no such toggling.
bool SetRtsToggle(HANDLE handle, QString& text);

// The system's words for an error code.
QString SystemErrorText(DWORD code);

}  // namespace qh
