#pragma once
// What the command lines, a gateway's configuration and the window accept, in
// one place.

#include <cstdint>

#include "protocol/frames.h"

namespace qh {

inline constexpr int kLowestDeviceAddress = 1;  // 0 is the broadcast address: nobody answers it
// The highest address a sensor can have (from 250 up the bus is the
// read-address request's): what read, poll, the gateway, scan and address
// set take. The window keeps its own checks.
inline constexpr int kHighestDeviceAddress = kHighestSettableAddress;
inline constexpr std::int64_t kHighestBaud = 4'000'000;
inline constexpr std::int64_t kLongestTimeoutMs = 600'000;
inline constexpr std::int64_t kMostRetries = 100;
// A poll's interval: the window's cyclic range, also on the command line and
// in a gateway's configuration.
inline constexpr std::int64_t kShortestIntervalMs = 50;
inline constexpr std::int64_t kLongestIntervalMs = 60000;
// The quiet a line's devices may need: after each exchange before the next
// request (--gap, gap_ms), and after the line opens before its first
// (--settle, settle_ms). 0: none, as before.
inline constexpr std::int64_t kLongestGapMs = 60000;
inline constexpr std::int64_t kLongestSettleMs = 60000;

// On a line behind the network: the most a request and its reply may spend
// on the network, on top of the wire time; and how long connecting may take
// unless --timeout is given.
inline constexpr int kNetworkAllowanceMs = 100;
inline constexpr int kConnectWaitMs = 5000;
// No connect waits longer, whatever --timeout says: it is given up (and on
// a poll's line tried again later).
inline constexpr int kLongestConnectMs = 5000;
// On an RFC 2217 line: how long the server's confirmation of the rate is
// waited for once connected (a server that never confirms is then used as
// it is).
inline constexpr int kRateConfirmMs = 1000;

}  // namespace qh
