#pragma once
// Whether a device counts as available: "offline" after a number of misses
// in a row, "online" again at its next answer. MQTT's availability topic and
// the HTTP listener's `up` follow this one rule.

#include <optional>

namespace qh {

inline constexpr int kDefaultOfflineAfter = 3;
inline constexpr int kMostOfflineAfter = 1000;

class Availability {
public:
    // Nothing: never "offline" (a run of one device without the setting).
    explicit Availability(std::optional<int> offlineAfter) : offlineAfter_(offlineAfter) {}

    // A poll ended, answered or not; whether the device is online after it.
    bool Follow(bool answered) {
        misses_ = answered ? 0 : misses_ + 1;
        online_ = answered || !offlineAfter_ || (online_ && misses_ < *offlineAfter_);
        return online_;
    }
    bool Online() const { return online_; }
    int Misses() const { return misses_; }

private:
    std::optional<int> offlineAfter_;
    int misses_ = 0;  // in a row
    bool online_ = true;
};

}  // namespace qh
