#pragma once
// A poll run on a LinePort: the poll engine's steps carried out with Qt's
// timer and the Transaction's finished signal.

#include <QObject>
#include <QTimer>
#include <functional>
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
    // A reload: the rounds from the next one on poll `setup`, and `take`
    // (which changes the outputs) runs once, between rounds, just before
    // the first of them: at once while the run waits for its next round,
    // else as the round under way ends. No poll is dropped or asked twice.
    // A later reload before that replaces this one.
    void Reconfigure(PollSetup setup, std::function<void()> take);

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
    void Take();

    Transaction& transaction_;
    PollEngine engine_;
    PollDelivery delivery_;
    QTimer due_;
    std::int64_t sentMs_ = 0;
    bool inFlight_ = false;
    bool running_ = false;
    std::optional<SteadyTime> waitUntil_;  // while waiting for the next round
    std::function<void()> take_;           // a reload's outputs, until its round comes
    bool taking_ = false;                  // the outputs are being changed
    bool stopAsked_ = false;               // meanwhile
    RunResult outcome_;
};

}  // namespace qh
