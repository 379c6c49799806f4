#pragma once
// The command line of qh7421d-sim.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/address_faults.h"
#include "sim/readings.h"
#include "sim/reply_shaper.h"

namespace qh::sim {

struct SimOptions {
    std::vector<std::uint8_t> addresses{1};  // one sensor per address, all on the one line
    std::optional<unsigned> baud;      // nothing: any line rate is answered
    std::string link;                  // empty: no link
    std::string stamps;                // empty: no stamp file
    std::optional<Readings> fixed;     // nothing: values drift
    std::array<bool, kRegisterCount> invalid{};
    unsigned paceBaud = 0;             // 0: no pacing
    bool wire = false;                 // with pacing: requests take their time on the line too
    bool echo = false;                 // every byte the tool sends comes back, as from a 2-wire adapter
    std::chrono::milliseconds latency{0};  // every byte sent held this long, as by a USB adapter
    std::optional<std::chrono::milliseconds> stagger;  // nothing: several replies collide
    FaultSettings faults;
    std::vector<AddressFault> addressFaults;  // one sensor of the bus at a time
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
