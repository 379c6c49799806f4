#pragma once
// The points of a chart, reduced while they stream in: time is cut into at
// most `capacity` equal columns, each keeping the min and max of every
// series, so a one-poll spike stays visible and memory stays the same
// whatever the length of the log. When a sample falls past the last column,
// the column width doubles and neighbouring columns merge. Pure C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

enum Series : std::size_t { kTemperature = 0, kHumidity = 1, kSeriesCount = 2 };

struct Sample {
    std::int64_t timeMs = 0;
    std::array<std::optional<double>, kSeriesCount> values;  // none: lost poll or invalid reading
    bool answered = true;   // false: the poll was lost (no reply, a bad one)
};

// One series inside one column.
struct Cell {
    int count = 0;              // readings in the column; 0: nothing to draw
    double min = 0;
    double max = 0;
    bool minFirst = true;       // the min came before the max
    bool breakBefore = false;   // no line from the previous reading to this column
};

struct Column {
    std::array<Cell, kSeriesCount> cells;
};

// min, mean and max over every reading (not over the reduced columns).
struct SeriesSummary {
    long count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    double mean() const { return count ? sum / double(count) : 0.0; }
};

class PlotReducer {
public:
    // capacity: columns kept, at least 2; twice the plot's width in pixels
    // keeps one to two columns per pixel.
    explicit PlotReducer(std::size_t capacity);

    void Add(const Sample& sample);

    // Columns in time order; column i covers
    // [originMs() + i * widthMs(), originMs() + (i + 1) * widthMs()).
    const std::vector<Column>& columns() const { return columns_; }
    std::int64_t originMs() const { return origin_; }
    std::int64_t widthMs() const { return width_; }

    long samples() const { return samples_; }
    long lostPolls() const { return lost_; }  // samples not answered
    std::int64_t firstMs() const { return first_; }
    std::int64_t lastMs() const { return last_; }
    const SeriesSummary& summary(Series s) const { return summaries_[s]; }

private:
    std::size_t IndexFor(std::int64_t timeMs);
    void Merge();        // doubles the width
    void ShiftRight(std::size_t by);
    void BreakAfter(std::size_t index);
    void Put(Column& column, Series s, double value);
    bool IsTimeGap(std::int64_t timeMs) const;

    std::size_t capacity_;
    std::vector<Column> columns_;
    std::int64_t origin_ = 0;
    std::int64_t width_ = 1;
    int widthShift_ = 0;  // width_ is 1 << widthShift_
    long samples_ = 0;
    long lost_ = 0;
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    std::int64_t previousTime_ = 0;
    std::int64_t previousStep_ = 0;
    std::array<bool, kSeriesCount> pendingBreak_{};
    std::array<SeriesSummary, kSeriesCount> summaries_;
};

}  // namespace qh
