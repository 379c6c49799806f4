#pragma once
// The poll outputs on standard output, on every road: on a terminal one
// status line that is rewritten in place, otherwise one plain line per poll.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/poll_counts.h"
#include "engine/poll_record.h"

namespace qh {

// "polls 120  answered 119  lost 1  25.30 °C  45.00 %  19.98/s", rewritten
// after each poll; Finish() ends the line. On a bus the readings are shown
// per device: "... lost 1  1: 25.30 °C 45.00 %  5: timeout  ...  2.99/s".
// A terminal that takes no more ends nothing: the summary still goes to stderr.
class StatusLine : public PollSink {
public:
    explicit StatusLine(std::FILE* out) : out_(out) {}
    RunResult Record(const PollRecord& record) override;
    RunResult Finish() override;

private:
    struct Shown {
        int device;
        std::string label;
        std::string temperature;  // the last readings that came
        std::string humidity;
        ReplyOutcome outcome;     // of its last poll
    };
    Shown& Of(const PollRecord& record);
    std::string DevicesText() const;

    std::FILE* out_;
    PollCounts counts_;  // only what the line shows
    std::vector<Shown> devices_;
};

// "2026-12-16T08:30:00.050Z 1 answered 25.30 45.00 9.6": time, device,
// outcome, temperature, humidity, round-trip ms; "-" where there is none.
// These lines are the run's data: a pipe or file that takes no more ends it.
class PollLines : public PollSink {
public:
    explicit PollLines(std::FILE* out) : out_(out) {}
    RunResult Record(const PollRecord& record) override;

private:
    std::FILE* out_;
};

}  // namespace qh
