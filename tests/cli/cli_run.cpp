/*
 * Runs the command-line program as a child process and returns its exit code and both outputs as
 * text, natively or under Wine. RunCli calls RunOnce, which starts the process through StartCli,
 * waits for it and collects what it wrote; StartCli also serves a caller that needs the live
 * process. The variable QH_WINE_CLI both switches Wine on and names the program Wine runs. Two
 * further helpers read a file and check that a log holds only complete rows.
 */
#include <gtest/gtest.h>

#include "tests/cli/cli_run.h"

#include <QFile>
#include <cstdio>
#include <QRegularExpression>
#include "tests/support/build_paths.h"

namespace qh::test {

bool CliUnderWine() { return !qEnvironmentVariableIsEmpty("QH_WINE_CLI"); }

void StartCli(QProcess& process, const QStringList& args, const CliSetup& setup) {
    // Only the built program goes through Wine; any other setup.program runs natively even when
    // the variable is set.
    if (CliUnderWine() && setup.program == QString::fromUtf8(qh::built::CliProgram())) {
        process.setProgram(QStringLiteral("wine"));
        process.setArguments(QStringList{qEnvironmentVariable("QH_WINE_CLI")} + args);
    } else {
        process.setProgram(setup.program);
        process.setArguments(args);
    }
    // Must come before start(), as the modifier runs in the child before the program is loaded.
    if (setup.inChild) process.setChildProcessModifier(setup.inChild);
    process.start();
    process.waitForStarted(5000);
}

namespace {

CliRun RunOnce(const QStringList& args, const CliSetup& setup) {
    QProcess process;
    StartCli(process, args, setup);
    CliRun run;
    if (process.waitForFinished(setup.timeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    } else {
        // Reached after a timeout, a crash or a failed start; exitCode then keeps the value CliRun
        // gave it.
        process.kill();
        process.waitForFinished(5000);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // Asks the process, not CliUnderWine(), since a native program may have run while the variable
    // is set.
    if (process.program() == QStringLiteral("wine")) {
        // A Windows console program ends its lines as Windows does.
        run.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        run.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return run;
}

}  // namespace

CliRun RunCli(const QStringList& args, const CliSetup& setup) {
    CliRun run = RunOnce(args, setup);
    // The program says why on stderr whenever it fails; a failure without a
    // word is Wine's own (seen once in a fresh prefix), so it is run again.
    for (int again = 0; again < 2 && CliUnderWine() && run.exitCode > 0 && run.out.isEmpty() && run.err.isEmpty();
         ++again) {
        std::fprintf(stderr, "wine ended with %d and no output: running it again\n", run.exitCode);
        run = RunOnce(args, setup);
    }
    return run;
}

// A file that can't be opened and an empty one both give an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

::testing::AssertionResult OnlyWholeRows(const QByteArray& log) {
    static const QRegularExpression kRow(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+,\d*,\d*,-?[\d.]*,-?[\d.]*,[a-z_]+,[\d.]*$)"));
    if (!log.endsWith('\n')) return ::testing::AssertionFailure() << "the log does not end with a line end";
    // The last line end is cut off first, or split() would add an empty last line that fails as a
    // row.
    const QList<QByteArray> lines = log.chopped(1).split('\n');
    if (lines.value(0) != "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms")
        return ::testing::AssertionFailure() << "first line: " << lines.value(0).toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!kRow.match(QString::fromLatin1(lines[i])).hasMatch())
            return ::testing::AssertionFailure() << "line " << i + 1 << ": " << lines[i].toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace qh::test
