#include "poll/poll_run.h"

#include <QDeadlineTimer>

#include "line/exit_codes.h"
#include "line/outcome_text.h"

namespace qh {

PollRun::PollRun(Transaction& transaction, const Connection& connection, const MeasurementOptions& options,
                 PollPlan plan, std::vector<PollSink*> sinks, QObject* parent)
    : QObject(parent),
      transaction_(transaction),
      connection_(connection),
      options_(options),
      plan_(plan),
      sinks_(std::move(sinks)),
      request_(BuildMeasurement(connection.address, options)) {
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &PollRun::StartPoll);
    connect(&transaction_, &Transaction::finished, this, &PollRun::OnExchangeFinished);
}

void PollRun::Start() {
    running_ = true;
    clock_.start();
    next_ = 0;
    if (!MorePolls()) return End();
    StartPoll();
}

void PollRun::Stop() {
    if (running_) End();
}

bool PollRun::MorePolls() const {
    if (plan_.count && next_ >= *plan_.count) return false;
    if (plan_.durationMs && DueMs(next_) >= *plan_.durationMs) return false;
    return true;
}

void PollRun::StartPoll() {
    if (!running_) return;
    const qint64 poll = next_++;
    Exchange exchange{request_.frame, request_.expected,
                      connection_.TimeoutFor(request_.frame.size(), static_cast<qsizetype>(request_.expected.length)),
                      connection_.retries, std::nullopt};
    // Waiting ends when the next poll is due; a reply that has begun still
    // gets its end, and the next poll then starts late rather than overlap.
    const bool nextPlanned = MorePolls();
    if (nextPlanned)
        exchange.deadline = QDeadlineTimer(std::max<qint64>(DueMs(poll + 1) - clock_.elapsed(), 0), Qt::PreciseTimer);
    current_ = PollRecord{};
    current_.time = QDateTime::currentDateTimeUtc();
    current_.device = connection_.address;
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
        error_ = FailureText(result, connection_.address, 0);
        exitCode_ = kExitPort;
        return End();
    }
    current_.outcome = portFailed ? QStringLiteral("port_error") : QString::fromLatin1(OutcomeName(result.outcome));
    current_.roundTripMs = result.roundTripMs;
    if (result.outcome == ReplyOutcome::Answered) {
        const Readings readings = DecodeMeasurement(result.reply, options_);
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
