#include "ports/port_map.h"

#include <QDir>
#include <QFileInfo>

#include "transport/line_url.h"
#include "ports/port_links.h"

namespace qh {


QString DeviceForPort(int port, const QString& programDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(programDir);
    return QStringLiteral("COM%1").arg(port);
#else
    const QString mapped = QDir(programDir).filePath(QStringLiteral("ports/COM%1").arg(port));
    // A dangling link still counts as mapped: opening it then fails, instead
    // of silently reaching some other device.
    const QFileInfo entry(mapped);
    // A link whose text is tcp://HOST:PORT or rfc2217://HOST:PORT maps the port to a remote line.
    if (entry.isSymLink() && LooksLikeUrl(LinkText(mapped)))
        return LinkText(mapped);
    if (entry.exists() || entry.isSymLink())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

}  // namespace qh
