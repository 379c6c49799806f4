#pragma once
// The simulated sensor and qh7421d-cli run as programs from a test, with
// bounded waits.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qh::test {

// qh7421d-sim in the background for as long as the object lives.
class SimulatedBus {
public:
    explicit SimulatedBus(const QStringList& args);
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // The pseudo-terminal's path; empty when the simulator did not start.
    const QString& Device() const { return device_; }

private:
    QProcess process_;
    QString device_;
};

struct CliRun {
    int exitCode = -1;  // -1: did not finish in time or crashed
    QString out;
    QString err;
};

CliRun RunCli(const QStringList& args, int timeoutMs = 60000);
QString CliProgram();  // the path of qh7421d-cli

}  // namespace qh::test
