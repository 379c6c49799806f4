#pragma once
// What a build of qh7421d-cli leaves out, said before a command starts: the
// Windows build has no charts (QCustomPlot), no MQTT (libmosquitto) and no
// gateway (a systemd service).

#include <QStringList>
#include <optional>

#include "cli/commands.h"

namespace qh::cli {

// The exit code (2, after a message on stderr) when `args` ask for what
// this build lacks; nothing otherwise.
std::optional<int> RefuseLeftOut(const Command& command, const QStringList& args);

// Why this build has no command `name` ("gateway" on Windows); null when
// the name is simply unknown.
const char* LeftOutCommand(const QString& name);

}  // namespace qh::cli
