#include "http/run_state.h"

#include <algorithm>

namespace qh {

namespace {

// The same misses in a row, counted against another threshold (at most
// that many replayed: more change nothing).
Availability Recounted(const Availability& old, int offlineAfter) {
    Availability recounted(offlineAfter);
    for (int miss = 0; miss < std::min(old.Misses(), offlineAfter); ++miss) recounted.Follow(false);
    return recounted;
}

// Whether a poll that ended so reached the line: only a PortError did not.
bool ReachedTheLine(ReplyOutcome outcome) { return outcome != ReplyOutcome::PortError; }

// Whether it had a reply, sound or not: the line carries bytes both ways.
bool HadAReply(ReplyOutcome outcome) { return ReachedTheLine(outcome) && outcome != ReplyOutcome::Timeout; }

}  // namespace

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
    round_.open = round_.open || ReachedTheLine(reading.outcome);
    round_.up = round_.up || HadAReply(reading.outcome);
    Push(view);
}

void RunState::RoundEnded(const OutputFigures& outputs) {
    const std::lock_guard lock(mutex_);
    ++line_.rounds;
    line_.open = round_.open;
    line_.up = round_.up;
    round_ = {};
    line_.outputs = outputs;
    Push(line_);
}

void RunState::Reconfigure(const std::vector<RunDevice>& devices, int offlineAfter) {
    const std::lock_guard lock(mutex_);
    std::vector<Entry> next;
    next.reserve(devices.size());
    for (const RunDevice& device : devices) {
        const auto has = [&device](const Entry& entry) { return entry.view.address == device.address; };
        if (std::any_of(next.begin(), next.end(), has)) continue;  // an address given twice: once
        const auto old = std::find_if(devices_.begin(), devices_.end(), has);
        if (old == devices_.end()) {
            next.push_back({{}, Availability(offlineAfter), {}});
            next.back().view.address = device.address;
        } else {
            next.push_back(std::move(*old));
            if (offlineAfter != offlineAfter_) {
                next.back().availability = Recounted(next.back().availability, offlineAfter);
                next.back().view.available = next.back().availability.Online();
            }
        }
        next.back().view.name = device.name;
    }
    devices_ = std::move(next);
    offlineAfter_ = offlineAfter;
    Push(DevicesChanged{});
}

void RunState::ConfigReloaded(bool successful, std::int64_t atMs) {
    const std::lock_guard lock(mutex_);
    reload_.lastSuccessful = successful;
    if (successful) reload_.lastSuccessMs = atMs;
}

void RunState::CountReconnect() {
    const std::lock_guard lock(mutex_);
    ++line_.reconnects;
}

RunView RunState::View() const {
    const std::lock_guard lock(mutex_);
    RunView view{line_, {}, reload_};
    view.devices.reserve(devices_.size());
    for (const Entry& entry : devices_) view.devices.push_back(entry.view);
    return view;
}

Readiness RunState::Ready() const {
    const std::lock_guard lock(mutex_);
    if (line_.rounds == 0) return {false, "the first round is not done"};
    if (!line_.open) return {false, "the line is down: no poll of the latest round reached " + line_.port};
    return {true, {}};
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

RunState::Events RunState::WaitForEvents(std::uint64_t after, std::chrono::steady_clock::time_point deadline,
                                        const std::atomic<bool>* ended) const {
    const auto over = [&] { return closed_ || (ended && ended->load()); };
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return over() || lastEvent_ > after; });
    Events result;
    result.closed = over();
    result.last = lastEvent_;
    if (result.closed || lastEvent_ <= after) return result;
    const std::uint64_t firstKept = lastEvent_ - events_.size() + 1;
    if (after + 1 < firstKept) {
        result.resync = true;
        return result;
    }
    result.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(after + 1 - firstKept), events_.end());
    return result;
}

void RunState::WakeReaders() const {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void RunState::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace qh
