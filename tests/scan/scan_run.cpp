#include "scan_run.h"
#include "tests/support/build_paths.h"

namespace qh::test {

SimulatedBus::SimulatedBus(const QStringList& args) {
    process_.start(QString::fromUtf8(qh::built::SimProgram()), args);
    // The first line on stdout is the device path.
    while (process_.waitForReadyRead(5000)) {
        if (process_.canReadLine()) {
            device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
            break;
        }
    }
}

SimulatedBus::~SimulatedBus() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString CliProgram() { return QString::fromUtf8(qh::built::CliProgram()); }

CliRun RunCli(const QStringList& args, int timeoutMs) {
    QProcess cli;
    cli.start(CliProgram(), args);
    CliRun run;
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished(5000);
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

}  // namespace qh::test
