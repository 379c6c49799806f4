#include "serial/port_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "serial/line_url.h"

namespace qh {

#ifdef Q_OS_UNIX
namespace {

// The text a link holds, as it was written (a URL is no path to resolve).
QString LinkText(const QString& path)
{
    char text[1024];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString();
}

}  // namespace
#endif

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
