#pragma once
// The command line of qh7421d-sim.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/readings.h"
#include "sim/reply_shaper.h"

namespace qh::sim {

struct SimOptions {
    std::uint8_t address = 1;
    std::string link;                  // empty: no link
    std::string stamps;                // empty: no stamp file
    std::optional<Readings> fixed;     // nothing: values drift
    std::array<bool, kRegisterCount> invalid{};
    unsigned paceBaud = 0;             // 0: no pacing
    FaultSettings faults;
    std::optional<std::chrono::milliseconds> exitAfter;
    std::optional<std::uint32_t> seed;  // nothing: a fresh one each run
    bool verbose = false;
    bool help = false;
};

struct ParsedOptions {
    SimOptions options;
    std::string error;  // empty when the command line was accepted
};

// args without the program name.
ParsedOptions ParseOptions(std::span<const std::string_view> args);
std::string HelpText(std::string_view program);

}  // namespace qh::sim
