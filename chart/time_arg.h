#pragma once
// The times of --from and --to: as the log writes them
// (2026-12-16T08:30:00.050Z), or relative to the log's end (-2h, -90m,
// -1h30m, -45s, -2d). Pure C++.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qh {

struct TimeArg {
    std::int64_t ms = 0;     // since the epoch, or (relative) before the log's end: <= 0
    bool relative = false;

    std::int64_t At(std::int64_t logEndMs) const { return relative ? logEndMs + ms : ms; }
};

std::optional<TimeArg> ParseTimeArg(std::string_view text);

}  // namespace qh
