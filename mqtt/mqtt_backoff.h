#pragma once
// How long the gateway waits before its next attempt to reach the broker.

namespace qh {

inline constexpr int kFirstReconnectDelayMs = 500;
inline constexpr int kMaxReconnectDelayMs = 15000;

// failures: attempts that failed in a row so far (0 before the first retry).
// spread in [0, 1): a random draw that spreads gateways reconnecting after
// one broker restart over +-20 % of the delay, so they do not all come at
// the same instant.
int ReconnectDelayMs(int failures, double spread);

}  // namespace qh
