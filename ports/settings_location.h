#pragma once
// The folder that holds "comm.set" and ports/ for the window and the CLI alike.

#include <QString>

namespace qh {

// programDir: the folder that holds the running program. It stays the
// settings folder when it holds "comm.set" or the user may write to it (a
// portable copy or a build keeps working as it always did); otherwise, as for
// a program installed into a system folder, the settings live in the user's
// configuration folder (QStandardPaths::AppConfigLocation, ~/.config/qh7421d
// on Linux), which may not exist yet.
QString SettingsFolder(const QString& programDir);

}  // namespace qh
