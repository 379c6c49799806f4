#pragma once
// The poll outputs on standard output: on a terminal one status line that is
// rewritten in place, otherwise one plain line per poll.

#include <QString>
#include <cstdio>
#include <vector>

#include "poll/poll_record.h"
#include "poll/poll_tally.h"

namespace qh {

// "polls 120  answered 119  lost 1  25.30 °C  45.00 %  19.98/s", rewritten
// after each poll; Finish() ends the line. On a bus the readings are shown
// per device: "... lost 1  1: 25.30 °C 45.00 %  5: timeout  ...  2.99/s".
class StatusLine : public PollSink {
public:
    explicit StatusLine(std::FILE* out) : out_(out) {}
    bool Record(const PollRecord& record) override;
    bool Finish() override;

private:
    std::FILE* out_;
    struct Shown {
        int device;
        QString label;
        QString temperature;  // the last readings that came
        QString humidity;
        QString outcome;      // of its last poll
    };
    Shown& Of(const PollRecord& record);
    QString DevicesText() const;

    PollTally tally_;
    std::vector<Shown> devices_;
};

// "2026-12-16T08:30:00.050Z 1 answered 25.30 45.00 9.6": time, device,
// outcome, temperature, humidity, round-trip ms; "-" where there is none.
class PollLines : public PollSink {
public:
    explicit PollLines(std::FILE* out) : out_(out) {}
    bool Record(const PollRecord& record) override;
    QString error() const override { return error_; }
    int exitCode() const override;

private:
    std::FILE* out_;
    QString error_;
};

}  // namespace qh
