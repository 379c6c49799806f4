#include "tests/windows/win_test_ports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace qh::wintest {

namespace {

QString Setting(const char* name, const char* otherwise) {
    return QProcessEnvironment::systemEnvironment().value(QLatin1String(name), QLatin1String(otherwise));
}

}  // namespace

QString SensorPort() { return Setting("QH_TEST_PORT", "COM1"); }
qint32 SensorBaud() { return Setting("QH_TEST_BAUD", "19200").toInt(); }
QString MissingPort() { return Setting("QH_TEST_MISSING_PORT", "COM9"); }
int PortNumber(const QString& port) { return port.mid(3).toInt(); }

bool RunUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(60000);
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

}  // namespace qh::wintest
