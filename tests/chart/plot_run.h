#pragma once
// Running `qh7421d-cli plot` as a user would, and writing the logs it reads.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qh::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `qh7421d-cli plot args` with a bounded wait; a run that hangs is
// killed and fails.
CliRun RunCli(const QStringList& args);
// The same for any subcommand: args start with its name.
CliRun RunProgram(const QStringList& args);

// One row per second from 2026-12-16T08:00:00Z: row(i) gives the line after
// the time, e.g. "1,2000,8000,20.00,80.00,answered,12"; nothing: no line.
QByteArray LogText(int rows, const std::function<std::optional<QByteArray>(int)>& row);

// "1,2000,8000,20.00,80.00,answered,12" for the given readings.
QByteArray AnsweredRow(double temperature, double humidity, int device = 1);
QByteArray LostRow(int device = 1);

bool WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace qh::test
