#pragma once
// The schedule of a poll run: poll k starts at start + k × interval, one
// request in flight at a time; a reply not whole when the next poll is due is
// lost. Each ended poll goes to every sink, in order. A port error ends the
// run, except on a network line, where it is the outcome of that poll.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

#include "line/connection.h"
#include "line/measurement.h"
#include "line/transaction.h"
#include "poll/poll_record.h"

namespace qh {

struct PollPlan {
    int intervalMs = 1000;
    std::optional<qint64> count;       // polls; nothing: no limit
    std::optional<qint64> durationMs;  // no poll starts at or after this; nothing: no limit
};

class PollRun : public QObject {
    Q_OBJECT
public:
    // None of the arguments is owned; all must outlive the run.
    PollRun(Transaction& transaction, const Connection& connection, const MeasurementOptions& options, PollPlan plan,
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
    void StartPoll();
    void OnExchangeFinished(const ExchangeResult& result);
    void ScheduleNext();
    void End();
    qint64 DueMs(qint64 poll) const { return poll * plan_.intervalMs; }
    bool MorePolls() const;

    Transaction& transaction_;
    const Connection& connection_;
    const MeasurementOptions& options_;
    PollPlan plan_;
    std::vector<PollSink*> sinks_;
    MeasurementRequest request_;
    QTimer due_;
    QElapsedTimer clock_;
    qint64 next_ = 0;  // the number of the next poll to start
    PollRecord current_;
    bool inFlight_ = false;
    bool running_ = false;
    int exitCode_ = 0;
    QString error_;
};

}  // namespace qh
