#pragma once
// What identifies a run to its broker beside the URL: the password read from
// a file, and the client id a gateway keeps from start to start.

#include <QByteArray>
#include <QString>
#include <optional>

#include "engine/result.h"

namespace qh {

// The first line of the file, without its line end. A failure (kind Output)
// starts with `label` and names the file, never its content.
Result<QByteArray, Failure> ReadPasswordFile(const QString& path, const QString& label);

// A warning when users other than the file's owner and group may read or
// change it, naming the file and the fix; nothing when it is kept close
// (and on Windows, whose access lists these bits do not show).
std::optional<QString> PasswordFileWarning(const QString& path, const QString& label);

// qh7421d-<host>-<port>-<device>: fixed, so the broker keeps the session.
QString DefaultClientId(int device, const QString& portName);

}  // namespace qh
