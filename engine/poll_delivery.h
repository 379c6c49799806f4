#pragma once
// A poll's record carried from the engine to the outputs, the same for the
// driver of every road: each record to every output in order, then the
// engine's next step; at the end every output finished once.

#include <cstdint>
#include <vector>

#include "engine/poll_engine.h"
#include "engine/poll_record.h"

namespace qh {

class PollDelivery {
public:
    // The engine and the outputs are not owned and must outlive the delivery.
    PollDelivery(PollEngine& engine, std::vector<PollSink*> sinks);

    // The exchange of the engine's Poll step ended: its record, while the
    // run goes on, to every output; then the engine's next step.
    PollStep PollEnded(std::int64_t sentMs, const ExchangeResult& result, SteadyTime now);
    // Finishes every output once; the first failure of the run, if any.
    RunResult Finish();

private:
    RunResult Deliver(const PollRecord& record);

    PollEngine& engine_;
    std::vector<PollSink*> sinks_;
    bool finished_ = false;
    RunResult end_;
};

}  // namespace qh
