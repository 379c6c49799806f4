#pragma once
// Parts of the programs that are loaded only by the runs that use them (the
// chart drawing, the network lines), so that every other start stays cheap.
// A module NAME is looked for beside the program, then where the package
// installs it: ../lib/<multiarch>/qh7421d or ../lib/qh7421d from there.

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/result.h"

namespace qh {

// The places looked in, in order, for the module `name` of a program in programDir.
QStringList ModuleCandidates(const QString& programDir, const QString& name);

// The folder of the running program, also before a QCoreApplication exists.
QString ProgramDir(const char* argv0);

// Loads the first candidate that loads and resolves every one of `symbols`:
// their addresses in the same order, or (Output) where it was looked for and
// why it failed. A loaded module stays loaded to the end.
[[nodiscard]] Result<std::vector<void*>, Failure> LoadModule(const QStringList& candidates, const QStringList& symbols);

}  // namespace qh
