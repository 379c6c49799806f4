#pragma once
// The schedule of a poll run: round k starts at start + k × interval and asks
// every device of the line in turn, one request in flight at a time. With one
// device a reply not whole when the next round is due is lost; with several,
// each request gets at least its own timeout and a round that runs over makes
// the next one start late. Each ended poll goes to every sink, in order. A
// port error ends the run, except on a network line, where it is the outcome
// of that poll.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

#include "line/connection.h"
#include "line/measurement.h"
#include "line/transaction.h"
#include "oneshot/poll_plan.h"
#include "poll/poll_record.h"

namespace qh {

// One device on the line: its address, the name it is shown by, its query and corrections.
struct PollDevice {
    std::uint8_t address = 1;
    QString name;  // empty: none
    MeasurementOptions options;
};

// The shortest interval that holds one request and reply of every device at
// the line's rate: the wire time of both frames plus kReplyAllowanceMs each.
inline constexpr int kReplyAllowanceMs = 20;
qint64 ShortestIntervalFor(const std::vector<PollDevice>& devices, qint32 baud);

class PollRun : public QObject {
    Q_OBJECT
public:
    // None of the references is owned; all must outlive the run. Polls are
    // counted in rounds: --count N is N rounds of every device.
    PollRun(Transaction& transaction, const Connection& connection, std::vector<PollDevice> devices, PollPlan plan,
            std::vector<PollSink*> sinks, QObject* parent = nullptr);

    void Start();
    // A normal end: the poll in flight is dropped, the sinks are finished.
    void Stop();

    bool Running() const { return running_; }
    // Set when a sink or the line stopped the run.
    int exitCode() const { return exitCode_; }
    QString error() const { return error_; }

signals:
    void ended();

private:
    void StartRound();
    void StartPoll();
    void OnExchangeFinished(const ExchangeResult& result);
    void ScheduleNext();
    void End();
    qint64 DueMs(qint64 poll) const { return plan_.DueMs(poll); }
    bool MorePolls() const { return plan_.MorePolls(next_); }

    Transaction& transaction_;
    const Connection& connection_;
    std::vector<PollDevice> devices_;
    PollPlan plan_;
    std::vector<PollSink*> sinks_;
    std::vector<MeasurementRequest> requests_;  // one per device
    QTimer due_;
    QElapsedTimer clock_;
    qint64 next_ = 0;         // the number of the next round to start
    std::size_t turn_ = 0;    // the device asked within the round
    PollRecord current_;
    bool inFlight_ = false;
    bool running_ = false;
    int exitCode_ = 0;
    QString error_;
};

}  // namespace qh
