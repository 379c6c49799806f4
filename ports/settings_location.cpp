#include "ports/settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "protocol/settings_place.h"

namespace qh {

namespace {

bool FolderWritable(const QString& folder)
{
#ifdef Q_OS_WIN
    // QFileInfo looks only at the read-only flag on Windows, not at the
    // folder's access rights (Program Files): a file made there tells.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-probe-XXXXXX")));
    return probe.open();
#else
    return QFileInfo(folder).isWritable();
#endif
}

}  // namespace

QString SettingsFolder(const QString& programDir)
{
    const auto exists = [&](const char* name) { return QFileInfo::exists(QDir(programDir).filePath(QString::fromLatin1(name))); };
    const SettingsPlace place = SettingsPlaceFor({
        [&] { return exists(kInstalledMarker); },
        [&] { return exists(kCommSetName); },
        [&] { return FolderWritable(programDir); },
    });
    if (place == SettingsPlace::ProgramFolder)
        return programDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

}  // namespace qh
