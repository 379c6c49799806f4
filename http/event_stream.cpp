#include "http/event_stream.h"

#include "http/run_json.h"

namespace qh {

namespace {

std::string Event(std::string_view name, const std::string& json) {
    return "event: " + std::string(name) + "\ndata: " + json + "\n\n";
}

}  // namespace

EventStream::EventStream(const RunState& state, std::chrono::milliseconds quietLimit, Clock now,
                         const std::atomic<bool>* ended)
    : state_(state), quietLimit_(quietLimit), now_(std::move(now)), ended_(ended) {}

std::string EventStream::Snapshot() {
    // Events after this number may be in the view too: sent twice, harmlessly.
    seen_ = state_.LastEvent();
    return Event("snapshot", RunJson(state_.View(), now_()));
}

std::optional<std::string> EventStream::Next() {
    if (!started_) {
        started_ = true;
        return Snapshot();
    }
    const RunState::Events news = state_.WaitForEvents(seen_, std::chrono::steady_clock::now() + quietLimit_, ended_);
    if (news.closed) return std::nullopt;
    if (news.resync) return Snapshot();
    if (news.events.empty()) return std::string(": keep-alive\n\n");
    seen_ = news.last;
    std::string text;
    for (const RunEvent& event : news.events) {
        if (const auto* device = std::get_if<DeviceView>(&event)) text += Event("reading", DeviceJson(*device, now_()));
        else if (const auto* line = std::get_if<LineView>(&event)) text += Event("line", LineJson(*line));
        else return text + Snapshot();  // a new set of devices: the view has what came after too
    }
    return text;
}

}  // namespace qh
