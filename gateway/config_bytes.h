#pragma once
// What the configuration's bytes must not hold before toml++ reads them,
// counted without reading TOML: NUL bytes (a binary file), and more dots
// than it can take. Each level of tables below the first needs a '.' of a
// dotted key or header, and toml++ walks and frees its tables recursively:
// a header of 20,000 dots runs off 8 MiB of stack in a sanitized build.
// 4096 dots nest at most about 8,500 levels (two per dot through arrays of
// tables, plus toml++'s own 256 levels of arrays and inline tables), which
// a sanitized build reads within 2 MiB.

#include <string>
#include <string_view>

#include "protocol/result.h"

namespace qh {

inline constexpr int kMostDotsInAConfig = 4096;

struct ConfigBytesProblem {
    int line = 0;  // 0: the whole file
    std::string message;
};

[[nodiscard]] Result<void, ConfigBytesProblem> CheckConfigBytes(std::string_view text);

}  // namespace qh
