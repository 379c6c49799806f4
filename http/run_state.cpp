#include "http/run_state.h"

#include <algorithm>

namespace qh {

void AddToTrend(std::deque<TrendPoint>& trend, const PolledReading& reading) {
    const TrendPoint point{reading.timeMs, reading.temperature, reading.humidity};
    const auto step = [](std::int64_t timeMs) { return timeMs >= 0 ? timeMs / kTrendStepMs : (timeMs + 1) / kTrendStepMs - 1; };
    const bool hasValues = point.temperature || point.humidity;
    if (!trend.empty() && step(trend.back().timeMs) == step(point.timeMs)) {
        if (hasValues || !(trend.back().temperature || trend.back().humidity)) trend.back() = point;
    } else if (trend.empty() || point.timeMs > trend.back().timeMs) {
        trend.push_back(point);
    }
    // A clock set back leaves older points in place until the span passes them.
    while (!trend.empty() && (trend.front().timeMs <= trend.back().timeMs - kTrendSpanMs || trend.size() > kTrendPoints))
        trend.pop_front();
}

RunState::RunState(std::string port, const std::vector<RunDevice>& devices, int offlineAfter, std::size_t eventCapacity)
    : offlineAfter_(offlineAfter), eventCapacity_(std::max<std::size_t>(eventCapacity, 1)) {
    line_.port = std::move(port);
    for (const RunDevice& device : devices) {
        EntryFor(device.address).view.name = device.name;
    }
}

RunState::Entry& RunState::EntryFor(int address) {
    for (Entry& entry : devices_)
        if (entry.view.address == address) return entry;
    Entry entry{{}, Availability(offlineAfter_), {}};
    entry.view.address = address;
    devices_.push_back(std::move(entry));
    return devices_.back();
}

void RunState::Push(RunEvent event) {
    events_.push_back(std::move(event));
    if (events_.size() > eventCapacity_) events_.pop_front();
    ++lastEvent_;
    changed_.notify_all();
}

void RunState::Record(const PolledReading& reading) {
    const std::lock_guard lock(mutex_);
    Entry& entry = EntryFor(reading.device);
    DeviceView& view = entry.view;
    view.lastPollMs = reading.timeMs;
    view.lastOutcome = reading.outcome;
    view.lastRoundTripMs = reading.roundTripMs;
    if (reading.temperature || reading.humidity) {
        view.readingMs = reading.timeMs;
        view.temperature = reading.temperature;
        view.humidity = reading.humidity;
    }
    view.available = entry.availability.Follow(reading.outcome == ReplyOutcome::Answered);
    const auto outcome = static_cast<std::size_t>(reading.outcome);
    if (outcome < view.polls.size()) ++view.polls[outcome];
    if (reading.roundTripMs) {
        const double seconds = *reading.roundTripMs / 1000.0;
        const auto bound = std::lower_bound(kRoundTripBounds.begin(), kRoundTripBounds.end(), seconds);
        if (bound != kRoundTripBounds.end()) ++view.roundTrip.buckets[static_cast<std::size_t>(bound - kRoundTripBounds.begin())];
        ++view.roundTrip.count;
        view.roundTrip.sumSeconds += seconds;
    }
    AddToTrend(entry.trend, reading);
    if (reading.roundLate) ++line_.lateRounds;
    Push(view);
}

void RunState::RoundEnded(const OutputFigures& outputs) {
    const std::lock_guard lock(mutex_);
    ++line_.rounds;
    line_.outputs = outputs;
    Push(line_);
}

void RunState::CountReconnect() {
    const std::lock_guard lock(mutex_);
    ++line_.reconnects;
}

RunView RunState::View() const {
    const std::lock_guard lock(mutex_);
    RunView view{line_, {}};
    view.devices.reserve(devices_.size());
    for (const Entry& entry : devices_) view.devices.push_back(entry.view);
    return view;
}

std::optional<DeviceView> RunState::Device(int address) const {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : devices_)
        if (entry.view.address == address) return entry.view;
    return std::nullopt;
}

std::optional<std::vector<TrendPoint>> RunState::Trend(int address) const {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : devices_)
        if (entry.view.address == address) return std::vector<TrendPoint>(entry.trend.begin(), entry.trend.end());
    return std::nullopt;
}

std::uint64_t RunState::LastEvent() const {
    const std::lock_guard lock(mutex_);
    return lastEvent_;
}

RunState::Events RunState::WaitForEvents(std::uint64_t after, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return closed_ || lastEvent_ > after; });
    Events result;
    result.closed = closed_;
    result.last = lastEvent_;
    if (closed_ || lastEvent_ <= after) return result;
    const std::uint64_t firstKept = lastEvent_ - events_.size() + 1;
    if (after + 1 < firstKept) {
        result.resync = true;
        return result;
    }
    result.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(after + 1 - firstKept), events_.end());
    return result;
}

void RunState::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace qh
