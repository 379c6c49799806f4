#pragma once
// A poll run on a LinePort: the poll engine's steps carried out with Qt's
// timer and the Transaction's finished signal.

#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

#include "engine/poll_delivery.h"
#include "engine/poll_engine.h"
#include "line/transaction.h"

namespace qh {

class PollRun : public QObject {
    Q_OBJECT
public:
    // The transaction and the outputs are not owned and must outlive the run.
    PollRun(Transaction& transaction, const PollLine& line, std::vector<PollDevice> devices, PollPlan plan,
            std::vector<PollSink*> sinks, QObject* parent = nullptr);

    void Start();
    // A normal end: the poll in flight is dropped, the outputs are finished.
    void Stop();
    // The line was opened, or a network line connected again, at `at`:
    // the next request waits the settle time after it.
    void LineOpened(SteadyTime at) { engine_.LineOpened(at); }

    bool Running() const { return running_; }
    // Once ended: nothing, or why the run stopped (a local line failed, an
    // output refused).
    const RunResult& Outcome() const { return outcome_; }

signals:
    void ended();

private:
    void Follow(const PollStep& step);
    void OnDue();
    void OnExchangeFinished(const ExchangeResult& result);
    void End();

    Transaction& transaction_;
    PollEngine engine_;
    PollDelivery delivery_;
    QTimer due_;
    std::int64_t sentMs_ = 0;
    bool inFlight_ = false;
    bool running_ = false;
    RunResult outcome_;
};

}  // namespace qh
