/*
 * Runs a pymodbus server script as a child process on a free loopback port. Start returns success
 * once the kernel lists that port as listening, and Stop, which the destructor also calls, asks
 * the child to end before killing it.
 */
#include "tests/net/modbus_tcp_server.h"

#include <QStringList>

#include "tests/net/ser2net_process.h"

namespace qh::test {

namespace {

// Debian's interpreter, where python3-pymodbus lives, whatever else is on PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");

}  // namespace

bool ModbusTcpServer::Available() {
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server")});
    // A missing interpreter fails the wait; a missing module makes Python exit with a code other
    // than 0.
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool ModbusTcpServer::Start(const std::vector<int>& units, QString& error) {
    // Picked anew at each start, so a Url taken before may name another port.
    port_ = ClosedPort();
    QStringList list;
    for (const int unit : units) list << QString::number(unit);
    // Merged so that a Python traceback on stderr reaches the error text below.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(kPython, {QStringLiteral(QH_PYMODBUS_SERVER), QString::number(port_), list.join(',')});
    if (!process_.waitForStarted(10000)) {
        error = QStringLiteral("pymodbus does not start: %1").arg(process_.errorString());
        return false;
    }
    if (!WaitUntilListening(process_, port_)) {
        error = QStringLiteral("pymodbus does not listen on port %1: %2").arg(port_).arg(QString::fromUtf8(process_.readAll()));
        return false;
    }
    return true;
}

void ModbusTcpServer::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ModbusTcpServer::Url() const { return QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port_); }

}  // namespace qh::test
