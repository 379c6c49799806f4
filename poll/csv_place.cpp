/*
 * Judges from file information alone, creating nothing, whether a log file or log folder could be
 * written, and words each refusal as an Output failure. A file needs its parent folder to exist
 * already; a folder may lack several levels, so the nearest existing ancestor is judged instead.
 */
#include "poll/csv_place.h"

#include <QDir>
#include <QFileInfo>

namespace qh {

namespace {

Result<void, Failure> Refused(const QString& text) { return Failed{Failure{FailureKind::Output, text.toStdString()}}; }

// The nearest folder that exists on the way to `path`: where mkpath would begin.
QFileInfo NearestFolder(const QString& path) {
    // Absolute first, so a relative path can climb past its own first part; with only /var/log
    // present, /var/log/a/b stops at /var/log.
    QFileInfo at(QFileInfo(path).absoluteFilePath());
    while (!at.exists() && !at.isRoot() && at.absoluteFilePath() != at.absolutePath()) at = QFileInfo(at.absolutePath());
    return at;
}

Result<void, Failure> FileUsable(const QString& file) {
    const QFileInfo info(file);
    if (info.isDir()) return Refused(QStringLiteral("cannot write %1: it is a folder").arg(file));
    // An existing file is judged by its own permission; its folder's matters only when the file
    // must be made.
    if (info.exists()) {
        if (!info.isWritable()) return Refused(QStringLiteral("cannot write %1: permission denied").arg(file));
        return {};
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return Refused(QStringLiteral("cannot write %1: the folder %2 does not exist").arg(file, folder.filePath()));
    if (!folder.isWritable())
        return Refused(QStringLiteral("cannot write %1: permission denied in %2").arg(file, folder.filePath()));
    return {};
}

Result<void, Failure> FolderUsable(const QString& folder) {
    const QFileInfo nearest = NearestFolder(folder);
    if (!nearest.isDir()) return Refused(QStringLiteral("cannot create the folder %1: %2 is a file").arg(folder, nearest.filePath()));
    if (nearest.isWritable()) return {};
    // Equal paths mean the folder itself exists, so nothing needs creating.
    if (nearest.absoluteFilePath() == QFileInfo(folder).absoluteFilePath())
        return Refused(QStringLiteral("cannot write in the folder %1: permission denied").arg(folder));
    return Refused(QStringLiteral("cannot create the folder %1: permission denied in %2").arg(folder, nearest.filePath()));
}

}  // namespace

Result<void, Failure> CsvPlaceUsable(const std::optional<QString>& file, const std::optional<QString>& folder) {
    // A refused file hides any folder problem; with neither given, the result is success.
    if (file) {
        if (const Result<void, Failure> usable = FileUsable(*file); !usable) return usable;
    }
    if (folder) return FolderUsable(*folder);
    return {};
}

}  // namespace qh
