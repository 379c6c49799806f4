#pragma once
// What a scan tries: the rates and addresses, how its probes wait and are
// asked again (engine/scan_probes.h), and whether every address is swept.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/scan_probes.h"
#include "protocol/result.h"

namespace qh {

struct ScanPlan {
    std::vector<qint32> bauds;
    std::vector<std::uint8_t> addresses;
    ProbeLine line;     // each probe's wait and retries
    bool full = false;  // sweep every rate, whatever the read-address probe saw

    int TimeoutAt(qint32 baud) const { return ProbeWaitMs(line, baud); }
    // What a probe costs at most, for the time left: its wait and the gap before it.
    int ProbeCostMs(qint32 baud) const { return TimeoutAt(baud) + line.pauses.gapMs; }
};

// "4800,9600": distinct rates from 1200 to 4000000, in the order given.
Result<std::vector<qint32>, QString> ParseBaudList(const QString& text);

}  // namespace qh
