#pragma once
// Making and removing the ports/COMn links that map a port number to a device.

#include <QString>

#include "protocol/port_names.h"
#include "protocol/result.h"

namespace qh {

// The ports/COMn entry of the settings folder.
QString PortEntry(int port, const QString& settingsDir);
// One of its marks, ports/COMn.rs485 or ports/COMn.echo (PortMarkPath).
QString PortMarkFile(int port, const QString& settingsDir, PortMark mark);
inline QString PortRs485Mark(int port, const QString& settingsDir)
{
    return PortMarkFile(port, settingsDir, PortMark::Rs485);
}
// The marks that lie beside ports/COMn.
PortMarks PortMarksOf(int port, const QString& settingsDir);

// "COM3" or "com3" → 3; 0 when the text names no port from COM1 to COM255
// (as --port takes them; the window lists COM1 to COM16).
int ParsePortName(const QString& text);

struct LinkChange {
    QString previous;  // where the entry pointed before (made absolute, or its URL), empty when it was free
    PortMarks previousMarks;  // the marks it had
};

// Points ports/COMn at target, creating ports/ when needed; replaces a link
// that is there (never anything else). The entry never dangles on the way:
// the new link is made aside and renamed over it. The entry gets the marks
// set in `marks` and loses the others. A refusal is a file that cannot be
// written (kind Output).
Result<LinkChange, Failure> LinkPort(int port, const QString& target, const QString& settingsDir, PortMarks marks = {});

// The text of the link at `path` as it was written (a URL is no path to
// resolve); empty when it is no link.
QString LinkText(const QString& path);

// Removes ports/COMn when it is a link, and its marks; previous tells
// where it pointed (empty: nothing was mapped). A refusal is kind Output, as
// LinkPort's.
Result<LinkChange, Failure> UnlinkPort(int port, const QString& settingsDir);

}  // namespace qh
