#pragma once
// The folder that holds "comm.set" and ports/ for the window and the CLI alike.

#include <QString>

namespace qh {

// programDir: the folder that holds the running program. An installed
// program (the package's marker, protocol/settings_place.h, lies beside
// that folder) keeps its settings in the user's configuration folder
// (QStandardPaths::AppConfigLocation, ~/.config/qh7421d on Linux), which may
// not exist yet, whoever runs it, root too. Otherwise the program's folder
// stays the settings folder when it holds "comm.set" or the user may write
// to it (a portable copy or a build keeps working as it always did), and the
// user's configuration folder serves where it does neither.
QString SettingsFolder(const QString& programDir);

}  // namespace qh
