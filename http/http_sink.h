#pragma once
// The HTTP listener's side of a poll run: each poll goes into the RunState
// (the poll thread only updates it: a short lock, no I/O), and after the
// last device of a round the line's figures and the other outputs' do too.

#include <atomic>
#include <functional>
#include <vector>

#include "engine/poll_record.h"
#include "http/run_state.h"

namespace qh {

// A poll as the store keeps it: the numbers of the record.
PolledReading PolledReadingOf(const PollRecord& record);

class HttpSink : public PollSink {
public:
    using Figures = std::function<OutputFigures()>;  // asked on the poll thread after each round

    // `lastDevice`: the address polled last in each round.
    HttpSink(RunState& state, int lastDevice, Figures figures);

    RunResult Record(const PollRecord& record) override;

    // A reload's devices: the address polled last in each round from now
    // on (called when the poll takes the new devices, between rounds).
    void Reconfigure(int lastDevice);

private:
    RunState& state_;
    std::atomic<int> lastDevice_;  // the reload may tell it from another thread
    Figures figures_;
};

}  // namespace qh
