#pragma once
// When a line behind the network is connected, given up on and connected
// again: one state machine without I/O that every road's network line
// follows. The driver says what happened, with the time; it is told whether
// to begin a connect, to give up the one under way, and when to wake next.

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/exchange.h"
#include "engine/reconnect_backoff.h"

namespace qh {

class Redial {
public:
    struct Step {
        enum class Do : std::uint8_t {
            Nothing,
            Connect,  // begin a connect now
            GiveUp,   // the connect under way took too long: drop it (the line broke)
        };
        Do what = Do::Nothing;
        std::optional<SteadyTime> wakeAt;  // call Woke then; nothing: no need
    };

    // A connect taking longer than `connectLimitMs` is given up.
    explicit Redial(int connectLimitMs);

    // The line is opened: the first connect.
    Step Open(SteadyTime now);
    // The connect under way succeeded; true when it is a reconnection.
    bool Connected();
    // The connect failed or the connection broke: the next try after the backoff.
    Step Broke(SteadyTime now);
    Step Woke(SteadyTime now);
    void Close();

    bool IsConnected() const { return state_ == State::Connected; }
    bool IsConnecting() const { return state_ == State::Connecting; }
    bool EverConnected() const { return everConnected_; }

private:
    enum class State : std::uint8_t { Closed, Connecting, Connected, Waiting };

    Step Connect(SteadyTime now);

    int connectLimitMs_;
    State state_ = State::Closed;
    SteadyTime until_{};  // the connect's limit, or the next try
    ReconnectBackoff backoff_;
    bool everConnected_ = false;
};

}  // namespace qh
