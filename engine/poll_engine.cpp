#include "engine/poll_engine.h"

#include "engine/exchange_rules.h"
#include "engine/limits.h"
#include "engine/read_texts.h"

namespace qh {

std::vector<Frame> FramesOf(const std::vector<PollDevice>& devices) {
    std::vector<Frame> frames;
    for (const PollDevice& device : devices) frames.push_back(MeasurementFrame(device.address, device.options));
    return frames;
}

int AttemptTimeoutMs(const PollLine& line, const Frame& request) {
    if (line.timeoutMs) return *line.timeoutMs;
    return DefaultTimeoutMs(static_cast<std::int64_t>(request.size()),
                            static_cast<std::int64_t>(ExpectationFor(request).length), line.baud) +
           (line.remote ? kNetworkAllowanceMs : 0);
}

std::vector<int> PollEngine::TimeoutsOf(const PollLine& line, const std::vector<Frame>& frames) {
    std::vector<int> timeouts;
    for (const Frame& frame : frames) timeouts.push_back(AttemptTimeoutMs(line, frame));
    return timeouts;
}

PollEngine::PollEngine(const PollLine& line, std::vector<PollDevice> devices, PollPlan plan)
    : line_(line),
      devices_(std::move(devices)),
      frames_(FramesOf(devices_)),
      timeoutsMs_(TimeoutsOf(line_, frames_)),
      schedule_(plan, timeoutsMs_, line_.pauses) {}

PollStep PollEngine::Start(SteadyTime now) { return Asked(schedule_.Start(now)); }

PollStep PollEngine::Woke(SteadyTime now) { return Asked(schedule_.Woke(now)); }

ExchangeOrder PollEngine::Order(const PollStep& step) const {
    ExchangeOrder order = OrderFor(frames_[step.device], timeoutsMs_[step.device], line_.retries);
    order.deadline = step.deadline;
    order.notBefore = step.notBefore;
    order.gapMs = line_.pauses.gapMs;
    return order;
}

PollStep PollEngine::Asked(PollStep step) {
    if (step.what == PollStep::Do::Poll) turn_ = step.device;
    return step;
}

std::optional<PollRecord> PollEngine::PollEnded(std::int64_t sentMs, const ExchangeResult& result) {
    const PollDevice& device = devices_[turn_];
    endedAt_ = result.endedAt;
    if (result.outcome == ReplyOutcome::PortError && !line_.remote) {
        failure_ = Failure{FailureKind::Line, FailureWords(result, device.address, 0)};
        return std::nullopt;
    }
    PollRecord record = RecordOf(sentMs, device.address, device.name, result, device.options);
    if (turn_ == 0) record.roundLateMs = schedule_.RoundLateMs();
    return record;
}

PollStep PollEngine::Delivered(const RunResult& delivered, SteadyTime now) {
    if (!delivered) {
        failure_ = delivered.error();
        return {};
    }
    PollStep step = schedule_.PollEnded(now, endedAt_);
    if (step.what == PollStep::Do::Wait && pending_) {
        Take(std::move(*pending_));
        pending_.reset();
        step.reconfigured = true;
    }
    return Asked(step);
}

bool PollEngine::Reconfigure(PollSetup setup) {
    if (!schedule_.BetweenRounds()) {
        pending_ = std::move(setup);
        return false;
    }
    pending_.reset();
    Take(std::move(setup));
    return true;
}

void PollEngine::Take(PollSetup setup) {
    line_ = setup.line;
    devices_ = std::move(setup.devices);
    frames_ = FramesOf(devices_);
    timeoutsMs_ = TimeoutsOf(line_, frames_);
    schedule_.Reconfigure(setup.plan, timeoutsMs_, line_.pauses);
}

RunResult PollEngine::End() const {
    if (failure_) return Failed{*failure_};
    return {};
}

std::optional<std::int64_t> IntervalTooShort(const std::vector<PollDevice>& devices, std::int32_t baud,
                                             std::int64_t intervalMs, int gapMs) {
    // One device keeps the schedule it always had: a late reply is a lost
    // poll. With a gap its interval too must leave room for it.
    if (devices.size() < 2 && gapMs == 0) return std::nullopt;
    const std::int64_t shortest = ShortestIntervalMs(FramesOf(devices), baud, gapMs);
    if (intervalMs >= shortest) return std::nullopt;
    return shortest;
}

}  // namespace qh
