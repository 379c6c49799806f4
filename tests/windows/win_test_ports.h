#pragma once
// The ports the Windows tests use: one with the simulated sensor behind it
// (QH_TEST_PORT, default COM1, at QH_TEST_BAUD, default 19200) and one that
// does not exist (QH_TEST_MISSING_PORT, default COM9).

#include <QString>
#include <functional>

namespace qh::wintest {

QString SensorPort();
qint32 SensorBaud();
QString MissingPort();
// The port's number for the window's control: 1 for COM1.
int PortNumber(const QString& port);

// Wine lets a second opener have a serial port that one already holds, where
// Windows refuses it (ERROR_ACCESS_DENIED): tests of a busy port skip there.
bool UnderWine();

// Runs the event loop until `done` or, as a guard against a hang only, a
// minute; the result of `done`.
bool RunUntil(const std::function<bool()>& done);

}  // namespace qh::wintest
