#pragma once
// The texts a scan shows: its progress line on a terminal, and the sensors
// found as a table or as JSON.

#include <QString>
#include <span>

#include "scan/scanner.h"

namespace qh {

// One line of at most `width` characters, such as
// "[######----------]  9600 baud  address 37  found 2  4.1 s left".
QString ProgressLine(const ScanProgress& progress, int width);

// "address  baud" and one row per sensor, in the order found.
QString FoundTable(std::span<const FoundSensor> found);

// [{"address":1,"baud":9600},...] and a newline.
QString FoundJson(std::span<const FoundSensor> found);

}  // namespace qh
