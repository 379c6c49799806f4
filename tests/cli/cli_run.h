#pragma once
// Running qh7421d-cli from a test: to its end with a bound, or in the
// background to be signalled or killed. With QH_WINE_CLI set to the Windows
// program, that one runs under Wine instead of the default program.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include "tests/support/build_paths.h"

namespace qh::test {

struct CliRun {
    int exitCode = -1;  // -1: did not end within the bound (then killed)
    QString out;
    QString err;
};

struct CliSetup {
    QString program = QString::fromUtf8(qh::built::CliProgram());  // another copy, for a folder of its own
    int timeoutMs = 20000;
    std::function<void()> inChild;  // runs in the child before exec (limits, user)
};

CliRun RunCli(const QStringList& args, const CliSetup& setup = {});

// The Windows program runs in place of the default one (QH_WINE_CLI).
bool CliUnderWine();

// Started in the background; the caller waits, signals or kills it.
void StartCli(QProcess& process, const QStringList& args, const CliSetup& setup = {});

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// Whether every line of a CSV log is a whole row: the header first, each line
// ended, each row with eight fields and a time in RFC 3339 UTC.
::testing::AssertionResult OnlyWholeRows(const QByteArray& log);

}  // namespace qh::test
