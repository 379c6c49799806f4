#pragma once
// The run in Prometheus' text exposition format (version 0.0.4): every
// family with its HELP and TYPE, label values escaped as the format asks.

#include <cstdint>
#include <string>
#include <string_view>

#include "http/build_revision.h"
#include "http/run_state.h"

namespace qh {

struct ProcessFacts {
    double startTimeSeconds = 0;  // UTC seconds since the epoch
    std::string version;
    std::string revision{BuildRevision()};  // the git commit of the build
};

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Ages are counted to `nowMs` (UTC ms since the epoch).
std::string MetricsText(const RunView& run, const ProcessFacts& process, std::int64_t nowMs);

// A label value with '\', '"' and line feeds escaped.
std::string LabelValue(std::string_view text);

}  // namespace qh
