#pragma once
// What a scan tries: the rates and addresses, how long each probe waits, how
// often a silent probe is asked again, and whether every address is swept.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "line/address_list.h"

namespace qh {

// The rates the window offers, in its order.
inline constexpr const char* kDefaultScanBauds = "4800,9600,14400,19200";
inline constexpr const char* kDefaultScanAddresses = "1-247";

// Allowance for a sensor to start its reply once the request has left the
// wire. Kept short: it is paid once for every address that does not answer.
inline constexpr int kScanTurnaroundMs = 15;

struct ScanPlan {
    std::vector<qint32> bauds;
    std::vector<std::uint8_t> addresses;
    std::optional<int> timeoutMs;  // nothing: ProbeTimeoutMs at each rate
    int retries = 0;               // further attempts for a probe that got no valid reply
    bool full = false;             // sweep every rate, whatever the read-address probe saw
    int networkMs = 0;             // added to ProbeTimeoutMs on a line behind the network

    int TimeoutAt(qint32 baud) const;
};

// The wire time of an 8-byte request at `baud`, rounded up, plus kScanTurnaroundMs.
int ProbeTimeoutMs(qint32 baud);

// "4800,9600": distinct rates from 1200 to 4000000, in the order given.
Result<std::vector<qint32>, QString> ParseBaudList(const QString& text);
// "1-247", "1,5,10-20": addresses 1 to 247, each once, in the order given.
Result<std::vector<std::uint8_t>, QString> ParseAddressList(const QString& text);

}  // namespace qh
