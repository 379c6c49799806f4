#pragma once
// Tells a gateway's log when its rounds run over their interval: the first
// late round at once, then the count at 10, 100, 1000 ... late rounds, so a
// bus that is always late is said, not repeated every round. The summary at
// the end counts them all.

#include <QString>
#include <cstdint>
#include <functional>

#include "engine/poll_record.h"

namespace qh {

class LateRoundsLog : public PollSink {
public:
    LateRoundsLog(int intervalMs, std::function<void(const QString&)> say);
    RunResult Record(const PollRecord& record) override;

private:
    int intervalMs_;
    std::function<void(const QString&)> say_;
    std::int64_t late_ = 0;
    std::int64_t nextTold_ = 1;
};

}  // namespace qh
