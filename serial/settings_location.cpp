#include "serial/settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qh {

QString SettingsFolder(const QString& programDir)
{
    const QFileInfo folder(programDir);
    if (QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("comm.set"))) || folder.isWritable())
        return programDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

}  // namespace qh
