#include "engine/redial.h"

namespace qh {

namespace {
std::chrono::milliseconds Ms(int ms) { return std::chrono::milliseconds(ms); }
}  // namespace

Redial::Redial(int connectLimitMs) : connectLimitMs_(connectLimitMs) {}

Redial::Step Redial::Open(SteadyTime now) {
    backoff_ = {};
    everConnected_ = false;
    return Connect(now);
}

Redial::Step Redial::Connect(SteadyTime now) {
    state_ = State::Connecting;
    until_ = now + Ms(connectLimitMs_);
    return {Step::Do::Connect, until_};
}

bool Redial::Connected() {
    if (state_ != State::Connecting) return false;
    state_ = State::Connected;
    backoff_.Connected();
    const bool again = everConnected_;
    everConnected_ = true;
    return again;
}

Redial::Step Redial::Broke(SteadyTime now) {
    if (state_ == State::Closed) return {};
    state_ = State::Waiting;
    until_ = now + Ms(backoff_.NextMs());
    return {Step::Do::Nothing, until_};
}

Redial::Step Redial::Woke(SteadyTime now) {
    switch (state_) {
    case State::Closed:
    case State::Connected: return {};
    case State::Connecting:
        if (now < until_) return {Step::Do::Nothing, until_};
        return {Step::Do::GiveUp, Broke(now).wakeAt};
    case State::Waiting:
        if (now < until_) return {Step::Do::Nothing, until_};
        return Connect(now);
    }
    return {};
}

void Redial::Close() { state_ = State::Closed; }

}  // namespace qh
