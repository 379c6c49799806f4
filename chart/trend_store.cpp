#include "chart/trend_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// A reading past a float's range (a huge correction) is no point to draw.
float Stored(const std::optional<double>& value) {
    if (!value) return kNone;
    const float narrow = static_cast<float>(*value);
    return std::isfinite(narrow) ? narrow : kNone;
}

std::optional<double> Value(float stored) {
    if (std::isnan(stored)) return std::nullopt;
    return static_cast<double>(stored);
}

Sample SampleOf(const TrendPoint& point) {
    Sample sample;
    sample.timeMs = point.timeMs;
    sample.values[kTemperature] = Value(point.temperature);
    sample.values[kHumidity] = Value(point.humidity);
    sample.answered = sample.values[kTemperature] || sample.values[kHumidity];
    return sample;
}

const std::deque<TrendPoint> kNoPoints;

}  // namespace

TrendStore::TrendStore(std::size_t maxPoints) : maxPoints_(std::max<std::size_t>(maxPoints, 1)) {}

void TrendStore::Add(int device, std::int64_t timeMs, std::optional<double> temperature,
                     std::optional<double> humidity) {
    const TrendPoint point{timeMs, Stored(temperature), Stored(humidity)};
    Device& held = devices_[device];
    held.points.push_back(point);
    held.overview.Add(SampleOf(point));
    ++size_;
    while (size_ > maxPoints_) DropOldest();
}

void TrendStore::DropOldest() {
    Device* oldest = nullptr;
    for (auto& [number, held] : devices_) {
        if (held.points.empty()) continue;
        if (!oldest || held.points.front().timeMs < oldest->points.front().timeMs) oldest = &held;
    }
    if (!oldest) return;
    oldest->points.pop_front();
    --size_;
}

std::vector<int> TrendStore::Devices() const {
    std::vector<int> numbers;
    for (const auto& [number, held] : devices_) numbers.push_back(number);
    return numbers;
}

const std::deque<TrendPoint>& TrendStore::Points(int device) const {
    const auto found = devices_.find(device);
    return found == devices_.end() ? kNoPoints : found->second.points;
}

const PlotReducer* TrendStore::Overview(int device) const {
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : &found->second.overview;
}

PlotReducer TrendStore::Reduce(int device, std::int64_t fromMs, std::int64_t toMs, std::size_t columns) const {
    PlotReducer reduced(std::max<std::size_t>(columns, 2));
    const std::deque<TrendPoint>& points = Points(device);
    const auto byTime = [](const TrendPoint& point, std::int64_t ms) { return point.timeMs < ms; };
    auto begin = std::lower_bound(points.begin(), points.end(), fromMs, byTime);
    if (begin != points.begin()) --begin;
    auto end = std::lower_bound(begin, points.end(), toMs + 1, byTime);
    if (end != points.end()) ++end;
    for (auto it = begin; it != end; ++it) reduced.Add(SampleOf(*it));
    return reduced;
}

std::optional<std::int64_t> TrendStore::FirstMs() const {
    std::optional<std::int64_t> first;
    for (const auto& [number, held] : devices_)
        if (!held.points.empty()) first = std::min(first.value_or(held.points.front().timeMs), held.points.front().timeMs);
    return first;
}

std::optional<std::int64_t> TrendStore::LastMs() const {
    std::optional<std::int64_t> last;
    for (const auto& [number, held] : devices_)
        if (!held.points.empty()) last = std::max(last.value_or(held.points.back().timeMs), held.points.back().timeMs);
    return last;
}

}  // namespace qh
