/*
 * Reads the tests' serial settings from the environment, with defaults for those that are unset,
 * and gives the tests a bounded event loop wait and a check for Wine.
 */
#include "tests/windows/win_test_ports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <windows.h>

namespace qh::wintest {

namespace {

QString Setting(const char* name, const char* otherwise) {
    return QProcessEnvironment::systemEnvironment().value(QLatin1String(name), QLatin1String(otherwise));
}

}  // namespace

QString SensorPort() { return Setting("QH_TEST_PORT", "COM1"); }
qint32 SensorBaud() { return Setting("QH_TEST_BAUD", "19200").toInt(); }
QString MissingPort() { return Setting("QH_TEST_MISSING_PORT", "COM9"); }
// Skips the three letters of COM: COM12 gives 12, and a name with no number after them gives 0.
int PortNumber(const QString& port) { return port.mid(3).toInt(); }

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool RunUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(60000);
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition met on the pass that used up the guard still counts.
    return done();
}

}  // namespace qh::wintest
