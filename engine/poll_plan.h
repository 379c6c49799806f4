#pragma once
// A poll run's schedule, the same on both roads: poll k (from 0) is due at
// start + k x interval, and polls start while --count and --duration allow.

#include <cstdint>
#include <optional>

#include "engine/limits.h"

namespace qh {

struct PollPlan {
    int intervalMs = 1000;
    std::optional<std::int64_t> count;       // polls; nothing: no limit
    std::optional<std::int64_t> durationMs;  // no poll starts at or after this; nothing: no limit

    // Milliseconds from the start to poll `poll`.
    std::int64_t DueMs(std::int64_t poll) const { return poll * intervalMs; }
    // Whether poll `next` (the polls before it started) may start.
    bool MorePolls(std::int64_t next) const {
        if (count && next >= *count) return false;
        return !durationMs || DueMs(next) < *durationMs;
    }
};

}  // namespace qh
