/*
 * Keeps the map from port numbers to devices as symbolic links named COMn, with marker files
 * beside them for the modes of a port. LinkPort and UnlinkPort first look at the entry, refuse
 * anything there that is not a link, and note its old target and marks for the caller before they
 * change a file. The order of the changes matters: a mark is in place before the link that needs
 * it, and goes only after the link that needed it.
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
#include "protocol/port_names.h"
#include "ports/port_survey.h"

namespace qh {

QString PortEntry(int port, const QString& settingsDir)
{
    return QDir(settingsDir).filePath(QStringLiteral("ports/COM%1").arg(port));
}

QString PortMarkFile(int port, const QString& settingsDir, PortMark mark)
{
    return PortEntry(port, settingsDir) + QString::fromLatin1(PortMarkSuffix(mark));
}

PortMarks PortMarksOf(int port, const QString& settingsDir)
{
    PortMarks marks;
    // A mark is set exactly when its file exists; the contents are not read.
    for (const PortMark mark : kPortMarks)
        MarkIn(marks, mark) = QFileInfo::exists(PortMarkFile(port, settingsDir, mark));
    return marks;
}

int ParsePortName(const QString& text)
{
    // The same COMn as --port takes.
    const std::optional<int> port = ComPortNumber(text.toStdString());
    // Valid numbers start at 1, which leaves 0 free to mean that the text names no port.
    return port && *port >= 1 && *port <= kHighestPortNumber ? *port : 0;
}

QString LinkText(const QString& path)
{
#ifdef Q_OS_UNIX
    char text[1024];
    // readlink() adds no terminating zero, so the text is built from the count it returns. It
    // returns -1 for a path that is no link, which gives the empty string.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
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
    return HasUrlScheme(text.toStdString()) ? text : link.symLinkTarget();
}

}  // namespace

namespace {

Failed<Failure> Refused(const QString& why) { return Failed{Failure{FailureKind::Output, why.toStdString()}}; }

QString MarkText(int port, PortMark mark)
{
    switch (mark) {
    case PortMark::Rs485:
        return QStringLiteral("COM%1 opens its device in RS-485 mode: the driver switches the "
                              "transceiver by RTS (qh7421d-cli ports map COM%1 DEVICE --rs485)\n")
            .arg(port);
    case PortMark::Echo:
        return QStringLiteral("COM%1 leads to an adapter that sends each request back before the reply: "
                              "the window takes that echo off (qh7421d-cli ports map COM%1 DEVICE --echo)\n")
            .arg(port);
    }
    return QString();
}

// Only its presence counts; the text tells whoever finds it what it is.
bool WriteMark(int port, const QString& settingsDir, PortMark kind)
{
    QFile mark(PortMarkFile(port, settingsDir, kind));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = MarkText(port, kind).toUtf8();
    // QFile buffers what is written, so a full disk may show only at the flush; both results are
    // needed to know that the text went out.
    return mark.write(text) == text.size() && mark.flush();
}

bool RemoveMark(int port, const QString& settingsDir, PortMark kind)
{
    const QString mark = PortMarkFile(port, settingsDir, kind);
    // A mark that is not there counts as removed, so clearing the marks of a port that has none
    // succeeds.
    return !QFileInfo::exists(mark) || QFile::remove(mark);
}

// With `writing`, writes the marks set in `marks`; otherwise removes those
// not set. The first file that refuses is named.
Result<void, Failure> PutMarks(int port, const QString& settingsDir, PortMarks marks, bool writing)
{
    for (const PortMark mark : kPortMarks) {
        // One pass handles one direction. With only Rs485 set, the writing pass writes that mark
        // and skips Echo; the removing pass skips Rs485 and removes Echo.
        if (MarkIn(marks, mark) != writing)
            continue;
        if (writing ? !WriteMark(port, settingsDir, mark) : !RemoveMark(port, settingsDir, mark))
            return Refused((writing ? QStringLiteral("cannot write %1") : QStringLiteral("cannot remove %1"))
                               .arg(PortMarkFile(port, settingsDir, mark)));
    }
    return {};
}

}  // namespace

Result<LinkChange, Failure> LinkPort(int port, const QString& target, const QString& settingsDir, PortMarks marks)
{
    LinkChange change;
    const QString entry = PortEntry(port, settingsDir);
    const QFileInfo existing(entry);
    // exists() follows the link and is false for one whose target is gone or is a URL. Such an
    // entry passes here and is replaced like any other link.
    if (existing.exists() && !existing.isSymLink())
        return Refused(QStringLiteral("%1 exists and is not a link; it is left alone").arg(entry));
    if (existing.isSymLink()) {
        // Read now, since the steps below overwrite both the link and its marks.
        change.previous = Destination(existing);
        change.previousMarks = PortMarksOf(port, settingsDir);
    }
    if (!QDir().mkpath(QFileInfo(entry).path()))
        return Refused(QStringLiteral("cannot create the folder %1").arg(QFileInfo(entry).path()));
    // Marked before the new link is in place: it never opens without its mode.
    if (const Result<void, Failure> written = PutMarks(port, settingsDir, marks, true); !written)
        return Failed{written.error()};
    const QString aside = entry + QStringLiteral(".new");
    // An aside link left by an earlier attempt would make QFile::link fail, as it does not
    // overwrite. The aside name lies in the same folder as the entry, which keeps the rename
    // within one file system.
    QFile::remove(aside);
    if (!QFile::link(target, aside))
        return Refused(QStringLiteral("cannot create the link %1").arg(entry));
    // rename(2) replaces the old link in one step; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(entry).constData()) != 0) {
        QFile::remove(aside);
        return Refused(QStringLiteral("cannot replace the link %1").arg(entry));
    }
    // The marks no longer wanted go last: if a step above fails, the old link still stands with
    // the marks it had.
    if (const Result<void, Failure> removed = PutMarks(port, settingsDir, marks, false); !removed)
        return Failed{removed.error()};
    return change;
}

Result<LinkChange, Failure> UnlinkPort(int port, const QString& settingsDir)
{
    const QString entry = PortEntry(port, settingsDir);
    const QFileInfo existing(entry);
    if (!existing.isSymLink()) {
        // A plain file or folder is refused. With nothing there, the call succeeds with an empty
        // `previous`, after clearing stray marks as well as it can.
        if (existing.exists())
            return Refused(QStringLiteral("%1 is not a link; it is left alone").arg(entry));
        (void)PutMarks(port, settingsDir, PortMarks{}, false);  // left by hand: they mark nothing
        return LinkChange{};
    }
    const LinkChange change{Destination(existing), PortMarksOf(port, settingsDir)};
    // This removes the link itself, not the device it points to. The marks follow afterwards, so
    // the link never stands without its mode.
    if (!QFile::remove(entry))
        return Refused(QStringLiteral("cannot remove %1").arg(entry));
    if (const Result<void, Failure> removed = PutMarks(port, settingsDir, PortMarks{}, false); !removed)
        return Failed{removed.error()};
    return change;
}

}  // namespace qh
