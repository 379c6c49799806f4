#pragma once
// The search for sensors on a line: the probes engine/scan_probes.h decides,
// carried out on a port with Qt's notifiers, rate after rate.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/result.h"
#include "scan/scan_plan.h"
#include "transport/line_port.h"

namespace qh {

struct FoundSensor {
    std::uint8_t address = 0;
    qint32 baud = 0;  // 0: a unit behind a Modbus TCP gateway, whose rate is the gateway's
    bool operator==(const FoundSensor&) const = default;
};

// Where the scan is, for a progress display.
struct ScanProgress {
    qint32 baud = 0;  // 0: the scan is over
    std::optional<std::uint8_t> address;  // nothing: the read-address probe
    std::size_t found = 0;
    qint64 elapsedMs = 0;
    qint64 leftMs = 0;  // at most, should nothing more answer
};

struct ScanResult {
    std::vector<FoundSensor> found;
    std::optional<Failure> lineFailure;  // the line failed; found holds what came before
};

// Runs the plan on an open port (its rate is changed as the plan goes).
// onProgress is called before each probe and once at the end.
ScanResult ScanLine(LinePort& port, const ScanPlan& plan, const std::function<void(const ScanProgress&)>& onProgress);

// What a scan's end means: the line's failure, or NoneFound when nothing answered.
Result<void, Failure> ScanEnd(const ScanResult& result);

}  // namespace qh
