#pragma once
// The poll outputs on standard output: on a terminal one status line that is
// rewritten in place, otherwise one plain line per poll.

#include <cstdio>

#include "poll/poll_record.h"
#include "poll/poll_tally.h"

namespace qh {

// "polls 120  answered 119  lost 1  25.30 °C  45.00 %  19.98/s", rewritten
// after each poll; Finish() ends the line.
class StatusLine : public PollSink {
public:
    explicit StatusLine(std::FILE* out) : out_(out) {}
    bool Record(const PollRecord& record) override;
    bool Finish() override;

private:
    std::FILE* out_;
    PollTally tally_;
    QString temperature_;  // the last readings that came
    QString humidity_;
};

// "2026-12-16T08:30:00.050Z 1 answered 25.30 45.00 9.6": time, device,
// outcome, temperature, humidity, round-trip ms; "-" where there is none.
class PollLines : public PollSink {
public:
    explicit PollLines(std::FILE* out) : out_(out) {}
    bool Record(const PollRecord& record) override;

private:
    std::FILE* out_;
};

}  // namespace qh
