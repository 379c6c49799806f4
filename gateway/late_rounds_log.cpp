/*
 * Counts the records that report a late round and passes a message to say_ whenever the count
 * reaches a threshold, which then grows tenfold.
 */
#include "gateway/late_rounds_log.h"

namespace qh {

LateRoundsLog::LateRoundsLog(int intervalMs, std::function<void(const QString&)> say)
    : intervalMs_(intervalMs), say_(std::move(say)) {}

RunResult LateRoundsLog::Record(const PollRecord& record) {
    if (record.roundLateMs <= 0) return {};
    // Late records 1 and 10 get past this line; 2 to 9 are only counted.
    if (++late_ < nextTold_) return {};
    nextTold_ *= 10;
    say_(QStringLiteral("a round started %1 ms late: the devices took longer than interval_ms (%2 ms); "
                        "%3 late so far (a longer interval, fewer devices or a faster baud rate keep them on time)")
             .arg(record.roundLateMs)
             .arg(intervalMs_)
             .arg(late_));
    return {};
}

}  // namespace qh
