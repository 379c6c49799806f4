#include "poll/poll_run.h"

#include <QDeadlineTimer>
#include <algorithm>

#include "oneshot/exit_codes.h"
#include "line/outcome_text.h"

namespace qh {

qint64 ShortestIntervalFor(const std::vector<PollDevice>& devices, qint32 baud) {
    qint64 total = 0;
    for (const PollDevice& device : devices) {
        const MeasurementRequest request = BuildMeasurement(device.address, device.options);
        const qint64 wire = DefaultTimeoutMs(request.frame.size(), static_cast<qsizetype>(request.expected.length), baud) -
                            kTurnaroundMs;
        total += wire + kReplyAllowanceMs;
    }
    return total;
}

PollRun::PollRun(Transaction& transaction, const Connection& connection, std::vector<PollDevice> devices,
                 PollPlan plan, std::vector<PollSink*> sinks, QObject* parent)
    : QObject(parent),
      transaction_(transaction),
      connection_(connection),
      devices_(std::move(devices)),
      plan_(plan),
      sinks_(std::move(sinks)) {
    for (const PollDevice& device : devices_) requests_.push_back(BuildMeasurement(device.address, device.options));
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &PollRun::StartRound);
    connect(&transaction_, &Transaction::finished, this, &PollRun::OnExchangeFinished);
}

void PollRun::Start() {
    running_ = true;
    clock_.start();
    next_ = 0;
    if (!MorePolls() || devices_.empty()) return End();
    StartRound();
}

void PollRun::Stop() {
    if (running_) End();
}

void PollRun::StartRound() {
    if (!running_) return;
    ++next_;
    turn_ = 0;
    StartPoll();
}

void PollRun::StartPoll() {
    const PollDevice& device = devices_[turn_];
    const MeasurementRequest& request = requests_[turn_];
    const int timeoutMs =
        connection_.TimeoutFor(request.frame.size(), static_cast<qsizetype>(request.expected.length));
    Exchange exchange{request.frame, request.expected, timeoutMs, connection_.retries, std::nullopt};
    // Waiting ends when the next round is due; a reply that has begun still
    // gets its end, and the next round then starts late rather than overlap.
    // On a bus every device gets at least its own timeout: one slow device
    // must not turn the others' polls into losses.
    const bool nextPlanned = MorePolls();
    const qint64 least = devices_.size() > 1 ? timeoutMs : 0;
    if (nextPlanned)
        exchange.deadline =
            QDeadlineTimer(std::max<qint64>(DueMs(next_) - clock_.elapsed(), least), Qt::PreciseTimer);
    current_ = PollRecord{};
    current_.time = QDateTime::currentDateTimeUtc();
    current_.device = device.address;
    current_.name = device.name;
    // A send that fails ends the exchange inside Start.
    inFlight_ = true;
    if (!transaction_.Start(exchange)) inFlight_ = false;
}

void PollRun::OnExchangeFinished(const ExchangeResult& result) {
    if (!inFlight_) return;  // a poll dropped by Stop()
    inFlight_ = false;
    // A network line is connected again by itself: its breaks spoil polls, not the run.
    const bool portFailed = !result.portError.isEmpty();
    if (portFailed && !connection_.Remote()) {
        error_ = FailureText(result, devices_[turn_].address, 0);
        exitCode_ = kExitPort;
        return End();
    }
    current_.outcome = portFailed ? QStringLiteral("port_error") : QString::fromLatin1(OutcomeName(result.outcome));
    current_.roundTripMs = result.roundTripMs;
    if (result.outcome == ReplyOutcome::Answered) {
        const Readings readings = DecodeMeasurement(result.reply, devices_[turn_].options);
        current_.register0 = readings.register0;
        current_.register1 = readings.register1;
        current_.temperature = readings.temperature;
        current_.humidity = readings.humidity;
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
    if (++turn_ < devices_.size()) return StartPoll();
    ScheduleNext();
}

void PollRun::ScheduleNext() {
    if (!MorePolls()) return End();
    due_.start(static_cast<int>(std::max<qint64>(DueMs(next_) - clock_.elapsed(), 0)));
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
