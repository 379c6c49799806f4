#pragma once
// The folder that holds "comm.set" and ports/ for the window and the CLI alike.

#include <QString>

namespace qh {

// programDir: the folder that holds the running program.
QString SettingsFolder(const QString& programDir);

}  // namespace qh
