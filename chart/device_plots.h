#pragma once
// The polls of a log or a run reduced device by device: each device is a
// line of its own, with its own figures and its own gaps. Pooled, a bus's
// devices, which take turns within a round, drew one sawtooth between them,
// and the milliseconds between two devices of a round passed for the poll
// step, so that whole rounds counted as gaps. Pure C++.

#include <cstddef>
#include <cstdint>
#include <map>

#include "chart/plot_reducer.h"

namespace qh {

class DevicePlots {
public:
    // capacity: the columns of each device's reduction (PlotReducer).
    explicit DevicePlots(std::size_t capacity);

    void Add(int device, const Sample& sample);

    // By device number, each with its own reduction and summaries.
    const std::map<int, PlotReducer>& devices() const { return devices_; }

    // Over every device.
    long samples() const { return samples_; }
    long lostPolls() const;
    std::int64_t firstMs() const;  // samples() > 0
    std::int64_t lastMs() const;
    // min and max over every device's readings (a value axis spans them);
    // count and sum too, so the mean is the pooled one.
    SeriesSummary Pooled(Series s) const;

private:
    std::size_t capacity_;
    std::map<int, PlotReducer> devices_;
    int lastDevice_ = 0;
    PlotReducer* last_ = nullptr;  // a log's rows of one device follow each other: no look-up for them
    long samples_ = 0;
};

}  // namespace qh
