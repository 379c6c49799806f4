#pragma once
// One client's Server-Sent Events: first a snapshot of the run, then a
// "reading" per poll and a "line" per round (and a snapshot again when a
// reload changed the devices), a comment when nothing happened
// for a while (so proxies keep the connection), and the end when the run's
// state is closed. Each text is whole events, ready to send.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "http/run_state.h"

namespace qh {

class EventStream {
public:
    using Clock = std::function<std::int64_t()>;  // UTC ms since the epoch, for ages
    // `ended`: set (then RunState::WakeReaders) when the listener stops.
    EventStream(const RunState& state, std::chrono::milliseconds quietLimit, Clock now,
                const std::atomic<bool>* ended = nullptr);

    // Waits for news (at most the quiet limit) and gives the events to send,
    // or nothing once the stream is over.
    std::optional<std::string> Next();

private:
    std::string Snapshot();

    const RunState& state_;
    std::chrono::milliseconds quietLimit_;
    Clock now_;
    const std::atomic<bool>* ended_;
    std::uint64_t seen_ = 0;
    bool started_ = false;
};

}  // namespace qh
