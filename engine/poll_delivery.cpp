#include "engine/poll_delivery.h"

namespace qh {

PollDelivery::PollDelivery(PollEngine& engine, std::vector<PollSink*> sinks)
    : engine_(engine), sinks_(std::move(sinks)) {}

PollStep PollDelivery::PollEnded(std::int64_t sentMs, const ExchangeResult& result, SteadyTime now) {
    const std::optional<PollRecord> record = engine_.PollEnded(sentMs, result);
    if (!record) return {};
    return engine_.Delivered(Deliver(*record), now);
}

RunResult PollDelivery::Deliver(const PollRecord& record) {
    for (PollSink* sink : sinks_) {
        if (RunResult recorded = sink->Record(record); !recorded) return recorded;
    }
    return {};
}

RunResult PollDelivery::Finish() {
    if (finished_) return end_;
    finished_ = true;
    end_ = engine_.End();
    for (PollSink* sink : sinks_) {
        const RunResult finished = sink->Finish();
        if (!finished && end_) end_ = finished;
    }
    return end_;
}

}  // namespace qh
