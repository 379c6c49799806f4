#include "ports/port_map.h"

#include <QDir>
#include <QFileInfo>

#include "protocol/port_names.h"
#include "ports/port_links.h"

namespace qh {


Result<Endpoint, UnusableLink> EndpointForPort(int port, const QString& programDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(programDir);
    return Endpoint(SerialDevice{"COM" + std::to_string(port)});
#else
    const QString entry = PortEntry(port, programDir);
    const QFileInfo info(entry);
    PortEntryFacts facts{info.exists(), info.isSymLink(), {}};
    if (facts.isLink) facts.linkText = LinkText(entry).toStdString();
    facts.marks = PortMarksOf(port, programDir);
    return EndpointForPortEntry(port, QDir::cleanPath(programDir).toStdString(), facts);
#endif
}

QString ShownTarget(const Result<Endpoint, UnusableLink>& target)
{
    return QString::fromStdString(target ? EndpointText(*target) : target.error().text);
}

}  // namespace qh
