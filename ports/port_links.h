#pragma once
// Making and removing the ports/COMn links that map a port number to a device.

#include <QString>

#include "protocol/result.h"

namespace qh {

// The ports/COMn entry of the settings folder.
QString PortEntry(int port, const QString& settingsDir);
// Its RS-485 mark, ports/COMn.rs485 (PortRs485MarkPath).
QString PortRs485Mark(int port, const QString& settingsDir);

// "COM3" or "com3" → 3; 0 when the text names no port from COM1 to COM16.
int ParsePortName(const QString& text);

struct LinkChange {
    QString previous;  // where the entry pointed before (made absolute, or its URL), empty when it was free
    bool previousRs485 = false;  // it had its RS-485 mark
};

// Points ports/COMn at target, creating ports/ when needed; replaces a link
// that is there (never anything else). The entry never dangles on the way:
// the new link is made aside and renamed over it. With rs485 the entry gets
// its RS-485 mark, without it loses it. A refusal is a file that cannot be
// written (kind Output).
Result<LinkChange, Failure> LinkPort(int port, const QString& target, const QString& settingsDir, bool rs485 = false);

// The text of the link at `path` as it was written (a URL is no path to
// resolve); empty when it is no link.
QString LinkText(const QString& path);

// Removes ports/COMn when it is a link, and its RS-485 mark; previous tells
// where it pointed (empty: nothing was mapped). A refusal is kind Output, as
// LinkPort's.
Result<LinkChange, Failure> UnlinkPort(int port, const QString& settingsDir);

}  // namespace qh
