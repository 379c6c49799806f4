#include "ports/port_map.h"

#include <QDir>
#include <QFileInfo>

#include "protocol/port_names.h"
#include "ports/port_links.h"

namespace qh {


QString DeviceForPort(int port, const QString& programDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(programDir);
    return QStringLiteral("COM%1").arg(port);
#else
    const QString entry = PortEntry(port, programDir);
    const QFileInfo info(entry);
    PortEntryFacts facts{info.exists(), info.isSymLink(), {}};
    if (facts.isLink) facts.linkText = LinkText(entry).toStdString();
    return QString::fromStdString(DeviceForPortEntry(port, QDir::cleanPath(programDir).toStdString(), facts));
#endif
}

}  // namespace qh
