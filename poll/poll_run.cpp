#include "poll/poll_run.h"

#include <algorithm>
#include <chrono>

#include "engine/read_texts.h"
#include "plain/exit_codes.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Frame> FramesOf(const std::vector<PollDevice>& devices) {
    std::vector<Frame> frames;
    for (const PollDevice& device : devices) frames.push_back(MeasurementFrame(device.address, device.options));
    return frames;
}

std::vector<int> TimeoutsOf(const std::vector<Frame>& frames, const Connection& connection) {
    std::vector<int> timeouts;
    for (const Frame& frame : frames)
        timeouts.push_back(
            connection.TimeoutFor(static_cast<qsizetype>(frame.size()), static_cast<qsizetype>(ExpectationFor(frame).length)));
    return timeouts;
}

int MsUntil(SteadyTime until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

qint64 ShortestIntervalFor(const std::vector<PollDevice>& devices, qint32 baud) {
    return ShortestIntervalMs(FramesOf(devices), baud);
}

PollRun::PollRun(Transaction& transaction, const Connection& connection, std::vector<PollDevice> devices,
                 PollPlan plan, std::vector<PollSink*> sinks, QObject* parent)
    : QObject(parent),
      transaction_(transaction),
      connection_(connection),
      devices_(std::move(devices)),
      frames_(FramesOf(devices_)),
      timeoutsMs_(TimeoutsOf(frames_, connection_)),
      schedule_(plan, timeoutsMs_),
      sinks_(std::move(sinks)) {
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &PollRun::OnDue);
    connect(&transaction_, &Transaction::finished, this, &PollRun::OnExchangeFinished);
}

void PollRun::Start() {
    running_ = true;
    Follow(schedule_.Start(Clock::now()));
}

void PollRun::Stop() {
    if (running_) End();
}

void PollRun::OnDue() {
    if (running_) Follow(schedule_.Woke(Clock::now()));
}

void PollRun::Follow(const PollStep& step) {
    if (step.what == PollStep::Do::Done) return End();
    if (step.what == PollStep::Do::Wait) return due_.start(MsUntil(step.until));
    turn_ = step.device;
    const PollDevice& device = devices_[turn_];
    ExchangeOrder order = OrderFor(frames_[turn_], timeoutsMs_[turn_], connection_.retries);
    order.deadline = step.deadline;
    current_ = PollRecord{};
    current_.time = QDateTime::currentDateTimeUtc();
    current_.device = device.address;
    current_.name = device.name;
    // A send that fails ends the exchange inside Start.
    inFlight_ = true;
    if (!transaction_.Start(order)) inFlight_ = false;
}

void PollRun::OnExchangeFinished(const ExchangeResult& result) {
    if (!inFlight_) return;  // a poll dropped by Stop()
    inFlight_ = false;
    // A network line is connected again by itself: its breaks spoil polls, not the run.
    const bool portFailed = !result.portError.empty();
    if (portFailed && !connection_.Remote()) {
        error_ = QString::fromStdString(FailureWords(result, devices_[turn_].address, 0));
        exitCode_ = kExitPort;
        return End();
    }
    current_.outcome = QString::fromLatin1(OutcomeName(result.outcome));
    current_.roundTripMs = result.roundTripMs;
    if (result.outcome == ReplyOutcome::Answered) {
        const Readings readings = DecodeMeasurement(result.reply, devices_[turn_].options);
        current_.register0 = readings.register0;
        current_.register1 = readings.register1;
        current_.temperature = QString::fromStdString(readings.temperature);
        current_.humidity = QString::fromStdString(readings.humidity);
        current_.temperatureInvalid = readings.temperatureInvalid;
        current_.humidityInvalid = readings.humidityInvalid;
    }
    for (PollSink* sink : sinks_) {
        if (!sink->Record(current_)) {
            error_ = sink->error();
            exitCode_ = sink->exitCode();
            return End();
        }
    }
    Follow(schedule_.PollEnded(Clock::now()));
}

void PollRun::End() {
    running_ = false;
    inFlight_ = false;
    due_.stop();
    for (PollSink* sink : sinks_) {
        if (!sink->Finish() && exitCode_ == 0) {
            error_ = sink->error();
            exitCode_ = sink->exitCode();
        }
    }
    emit ended();
}

}  // namespace qh
