/*
 * Keeps COM port names as symbolic links in the ports folder of the settings directory. LinkPort
 * points a name at a target and UnlinkPort removes it; both report where the link led before and
 * refuse an entry that exists but is not a link. A target may be a URL, so the raw link text is
 * looked at before it is resolved as a path.
 */
#include "ports/port_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "protocol/endpoint.h"
#include "ports/port_survey.h"

namespace qh {

QString PortEntry(int port, const QString& settingsDir)
{
    return QDir(settingsDir).filePath(QStringLiteral("ports/COM%1").arg(port));
}

// Returns 0 for anything but a listed port. The pattern takes one or two digits without a leading
// zero, in either case: "com7" yields 7 for the range check, while "COM07" and "COM100" give 0 at
// once.
int ParsePortName(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^COM([1-9][0-9]?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = name.match(text);
    if (!match.hasMatch())
        return 0;
    const int port = match.captured(1).toInt();
    return port >= kFirstListedPort && port <= kLastListedPort ? port : 0;
}

QString LinkText(const QString& path)
{
#ifdef Q_OS_UNIX
    char text[1024];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    // readlink writes no terminating null, so the length must come from n; -1, as for a path that
    // is no link, gives an empty string.
    return n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString();
#else
    Q_UNUSED(path);
    return QString();
#endif
}

namespace {

// Where a link leads: its URL, or its target made absolute.
QString Destination(const QFileInfo& link)
{
    const QString text = LinkText(link.filePath());
    // symLinkTarget takes the text for a path and would put the link's folder before a URL.
    return HasUrlScheme(text.toStdString()) ? text : link.symLinkTarget();
}

}  // namespace

namespace {

Failed<Failure> Refused(const QString& why) { return Failed{Failure{FailureKind::Output, why.toStdString()}}; }

}  // namespace

Result<LinkChange, Failure> LinkPort(int port, const QString& target, const QString& settingsDir)
{
    LinkChange change;
    const QString entry = PortEntry(port, settingsDir);
    const QFileInfo existing(entry);
    if (existing.exists() && !existing.isSymLink())
        return Refused(QStringLiteral("%1 exists and is not a link; it is left alone").arg(entry));
    // exists() follows the link, so it is false when the target is gone; isSymLink() still finds
    // such a link and its destination is kept.
    if (existing.isSymLink())
        change.previous = Destination(existing);
    if (!QDir().mkpath(QFileInfo(entry).path()))
        return Refused(QStringLiteral("cannot create the folder %1").arg(QFileInfo(entry).path()));
    const QString aside = entry + QStringLiteral(".new");
    // A leftover .new from a run that broke off would make QFile::link fail.
    QFile::remove(aside);
    if (!QFile::link(target, aside))
        return Refused(QStringLiteral("cannot create the link %1").arg(entry));
    // rename(2) replaces the old link in one step; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(entry).constData()) != 0) {
        QFile::remove(aside);
        return Refused(QStringLiteral("cannot replace the link %1").arg(entry));
    }
    return change;
}

Result<LinkChange, Failure> UnlinkPort(int port, const QString& settingsDir)
{
    const QString entry = PortEntry(port, settingsDir);
    const QFileInfo existing(entry);
    if (!existing.isSymLink()) {
        if (existing.exists())
            return Refused(QStringLiteral("%1 is not a link; it is left alone").arg(entry));
        // A name with no entry counts as success, so unlinking twice is no error.
        return LinkChange{};
    }
    const LinkChange change{Destination(existing)};
    if (!QFile::remove(entry))
        return Refused(QStringLiteral("cannot remove %1").arg(entry));
    return change;
}

}  // namespace qh
