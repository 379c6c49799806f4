/*
 * Sends each sample to the reducer of its device, made on that device's first sample, and answers
 * questions about the whole chart by walking the reducers. Nothing pooled is stored but the sample
 * count, so the other totals are worked out at each call.
 */
#include "chart/device_plots.h"

#include <algorithm>

namespace qh {

DevicePlots::DevicePlots(std::size_t capacity) : capacity_(capacity) {}

void DevicePlots::Add(int device, const Sample& sample)
{
    // The null test matters for the first sample: lastDevice_ starts at 0, so device 0 would
    // otherwise pass for already looked up.
    if (!last_ || device != lastDevice_) {
        last_ = &devices_.try_emplace(device, capacity_).first->second;  // map nodes stay where they are
        lastDevice_ = device;
    }
    last_->Add(sample);
    ++samples_;
}

long DevicePlots::lostPolls() const
{
    long lost = 0;
    for (const auto& [device, reducer] : devices_)
        lost += reducer.lostPolls();
    return lost;
}

std::int64_t DevicePlots::firstMs() const
{
    // Starts from a real device, as a start of 0 would win every min; with no devices, begin()
    // must not be read.
    std::int64_t first = devices_.begin()->second.firstMs();
    for (const auto& [device, reducer] : devices_)
        first = std::min(first, reducer.firstMs());
    return first;
}

std::int64_t DevicePlots::lastMs() const
{
    std::int64_t last = devices_.begin()->second.lastMs();
    for (const auto& [device, reducer] : devices_)
        last = std::max(last, reducer.lastMs());
    return last;
}

SeriesSummary DevicePlots::Pooled(Series s) const
{
    SeriesSummary pooled;
    for (const auto& [device, reducer] : devices_) {
        const SeriesSummary& one = reducer.summary(s);
        // Without a reading, min and max are still 0 and would stretch a 21 to 23 range down to 0.
        if (one.count == 0)
            continue;
        pooled.min = pooled.count ? std::min(pooled.min, one.min) : one.min;
        pooled.max = pooled.count ? std::max(pooled.max, one.max) : one.max;
        pooled.count += one.count;
        pooled.sum += one.sum;
    }
    return pooled;
}

}  // namespace qh
