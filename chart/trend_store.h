#pragma once
// The readings of a session for its trend: every poll of each device, 16
// bytes a poll, up to a bound (the oldest go first past it), with the whole
// session of each device also reduced as it streams in, so that following it
// live costs the same whatever its length. Pure C++.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "chart/plot_reducer.h"

namespace qh {

// One poll; NaN where it gave no reading (no reply, a bad one, an invalid register).
struct TrendPoint {
    std::int64_t timeMs = 0;
    float temperature = 0;
    float humidity = 0;
};

class TrendStore {
public:
    // 3.5 million polls: 48 hours at the shortest interval, 56 MB.
    static constexpr std::size_t kDefaultMaxPoints = 3'500'000;
    // A megabyte a device: a day in columns of 5.3 s, fine enough for a view
    // of 90 minutes or more on a wide screen.
    static constexpr std::size_t kOverviewColumns = 16384;

    explicit TrendStore(std::size_t maxPoints = kDefaultMaxPoints);

    void Add(int device, std::int64_t timeMs, std::optional<double> temperature, std::optional<double> humidity);

    std::vector<int> Devices() const;
    // Empty for a device never polled.
    const std::deque<TrendPoint>& Points(int device) const;
    // Every poll of the device since the session began, reduced.
    const PlotReducer* Overview(int device) const;
    // The device's polls in [fromMs, toMs], with one either side so that the
    // lines run to the edges, reduced to `columns` columns.
    PlotReducer Reduce(int device, std::int64_t fromMs, std::int64_t toMs, std::size_t columns) const;

    std::size_t size() const { return size_; }
    std::optional<std::int64_t> FirstMs() const;
    std::optional<std::int64_t> LastMs() const;

private:
    struct Device {
        std::deque<TrendPoint> points;
        PlotReducer overview{kOverviewColumns};
    };
    void DropOldest();

    std::size_t maxPoints_;
    std::size_t size_ = 0;
    std::map<int, Device> devices_;
};

}  // namespace qh
