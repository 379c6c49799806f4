#include "chart/plot_reducer.h"

#include <algorithm>

namespace qh {

namespace {

// Two neighbouring columns of one series as one.
Cell Merged(const Cell& a, const Cell& b)
{
    if (a.count == 0)
        return b;
    if (b.count == 0)
        return a;
    Cell m;
    m.count = a.count + b.count;
    m.breakBefore = a.breakBefore;
    const bool minFromA = a.min <= b.min;
    const bool maxFromA = a.max >= b.max;
    m.min = minFromA ? a.min : b.min;
    m.max = maxFromA ? a.max : b.max;
    if (minFromA && maxFromA)
        m.minFirst = a.minFirst;
    else if (!minFromA && !maxFromA)
        m.minFirst = b.minFirst;
    else
        m.minFirst = minFromA;  // the one from a came first
    return m;
}

}  // namespace

PlotReducer::PlotReducer(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 2))
{
    columns_.reserve(capacity_);
}

void PlotReducer::Add(const Sample& sample)
{
    const std::int64_t t = sample.timeMs;
    if (samples_ == 0) {
        origin_ = t;
        first_ = last_ = t;
    }
    if (IsTimeGap(t))
        pendingBreak_.fill(true);
    const bool backInTime = samples_ > 0 && t < previousTime_;

    const std::size_t index = IndexFor(t);  // may move the columns
    Column& column = columns_[index];
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        const auto& value = sample.values[s];
        if (!value) {
            pendingBreak_[s] = true;
            continue;
        }
        Put(column, Series(s), *value);
        SeriesSummary& summary = summaries_[s];
        summary.min = summary.count ? std::min(summary.min, *value) : *value;
        summary.max = summary.count ? std::max(summary.max, *value) : *value;
        summary.sum += *value;
        ++summary.count;
    }

    if (backInTime)
        BreakAfter(index);
    if (!sample.answered)
        ++lost_;
    if (samples_ > 0 && t > previousTime_)
        previousStep_ = t - previousTime_;
    previousTime_ = t;
    first_ = std::min(first_, t);
    last_ = std::max(last_, t);
    ++samples_;
}

// A step more than three poll steps long, or back in time, is a gap in the
// log (a new run appended, the program stopped), not a slow poll.
bool PlotReducer::IsTimeGap(std::int64_t timeMs) const
{
    if (samples_ == 0)
        return false;
    if (timeMs < previousTime_)
        return true;
    return previousStep_ > 0 && timeMs - previousTime_ > 3 * previousStep_;
}

std::size_t PlotReducer::IndexFor(std::int64_t timeMs)
{
    while (timeMs < origin_) {
        const std::int64_t missing = origin_ - timeMs;
        const auto prepend = std::size_t((missing + width_ - 1) / width_);
        if (prepend + columns_.size() <= capacity_)
            ShiftRight(prepend);
        else
            Merge();
    }
    // The width starts at 1 ms and only doubles, so a shift divides by it: a
    // division here took a third of the time of a sample.
    std::size_t index = std::size_t((timeMs - origin_) >> widthShift_);
    while (index >= capacity_) {
        Merge();
        index = std::size_t((timeMs - origin_) >> widthShift_);
    }
    if (index >= columns_.size())
        columns_.resize(index + 1);
    return index;
}

void PlotReducer::Merge()
{
    const std::size_t merged = (columns_.size() + 1) / 2;
    for (std::size_t i = 0; i < merged; ++i) {
        const Column& a = columns_[2 * i];
        const Column b = 2 * i + 1 < columns_.size() ? columns_[2 * i + 1] : Column{};
        Column m;
        for (std::size_t s = 0; s < kSeriesCount; ++s)
            m.cells[s] = Merged(a.cells[s], b.cells[s]);
        columns_[i] = m;
    }
    columns_.resize(merged);
    width_ *= 2;
    ++widthShift_;
}

void PlotReducer::ShiftRight(std::size_t by)
{
    columns_.insert(columns_.begin(), by, Column{});
    origin_ -= std::int64_t(by) * width_;
}

// Samples back in time land before columns drawn earlier: the line must
// not run from them on into those. Rare (a clock set back, logs joined out
// of order), so a scan is fine.
void PlotReducer::BreakAfter(std::size_t index)
{
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        for (std::size_t j = index + 1; j < columns_.size(); ++j) {
            if (columns_[j].cells[s].count > 0) {
                columns_[j].cells[s].breakBefore = true;
                break;
            }
        }
    }
}

void PlotReducer::Put(Column& column, Series s, double value)
{
    Cell& cell = column.cells[s];
    if (cell.count == 0) {
        cell = Cell{1, value, value, true, pendingBreak_[s]};
    } else {
        if (value < cell.min) {
            cell.min = value;
            cell.minFirst = false;  // the max came before it
        }
        if (value > cell.max) {
            cell.max = value;
            cell.minFirst = true;
        }
        ++cell.count;
    }
    pendingBreak_[s] = false;
}

}  // namespace qh
