#pragma once
// The schedule of a poll run: round k starts at start + k × interval and asks
// every device of the line in turn, one request in flight at a time. With one
// device a reply not whole when the next round is due is lost; with several,
// each request gets at least its own timeout and a round that runs over makes
// the next one start late. Each ended poll goes to every sink, in order. A
// port error ends the run, except on a network line, where it is the outcome
// of that poll.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

#include "line/connection.h"
#include "engine/measurement.h"
#include "engine/poll_schedule.h"
#include "line/transaction.h"
#include "poll/poll_record.h"

namespace qh {

// One device on the line: its address, the name it is shown by, its query and corrections.
struct PollDevice {
    std::uint8_t address = 1;
    QString name;  // empty: none
    MeasurementOptions options;
};

// The shortest interval that holds one poll of every device (ShortestIntervalMs).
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
    // Carries out the schedule's step: a poll, a wait or the end.
    void Follow(const PollStep& step);
    void OnDue();
    void OnExchangeFinished(const ExchangeResult& result);
    void End();

    Transaction& transaction_;
    const Connection& connection_;
    std::vector<PollDevice> devices_;
    std::vector<Frame> frames_;  // one per device
    std::vector<int> timeoutsMs_;
    PollSchedule schedule_;
    std::vector<PollSink*> sinks_;
    QTimer due_;
    std::size_t turn_ = 0;  // the device asked
    PollRecord current_;
    bool inFlight_ = false;
    bool running_ = false;
    int exitCode_ = 0;
    QString error_;
};

}  // namespace qh
