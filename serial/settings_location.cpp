#include "serial/settings_location.h"

namespace qh {

QString SettingsFolder(const QString& programDir)
{
    return programDir;
}

}  // namespace qh
