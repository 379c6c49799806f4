#include "mqtt/mqtt_backoff.h"

#include <algorithm>
#include <cmath>

namespace qh {

int ReconnectDelayMs(int failures, double spread)
{
    // Doubling from the first delay; the exponent is capped before it can
    // overflow, the result at the maximum.
    const int doublings = std::clamp(failures, 0, 16);
    const double base = std::min<double>(kFirstReconnectDelayMs * std::ldexp(1.0, doublings),
                                         kMaxReconnectDelayMs);
    const double factor = 0.8 + 0.4 * std::clamp(spread, 0.0, 1.0);
    return static_cast<int>(std::lround(base * factor));
}

}  // namespace qh
