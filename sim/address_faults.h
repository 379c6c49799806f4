#pragma once
// Faults of one sensor on a bus, for tests of a gateway: from a time on (and
// until another, if given) the sensor at an address stays silent, or answers
// with a wrong CRC. The other sensors go on as before.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qh::sim {

struct AddressFault {
    enum class Kind { Silent, BadCrc };
    Kind kind = Kind::Silent;
    std::uint8_t address = 1;
    std::chrono::milliseconds from{0};                // since the simulator started
    std::optional<std::chrono::milliseconds> until;   // nothing: to the end

    bool ActiveAt(std::chrono::milliseconds sinceStart) const {
        return sinceStart >= from && (!until || sinceStart < *until);
    }
};

// "5", "5@3000" or "5@3000-6000": the address, and the time span in ms.
std::optional<AddressFault> ParseAddressFault(std::string_view text, AddressFault::Kind kind);

// The reply of the sensor at `address` to a request at `sinceStart`, after
// the faults that apply to it: emptied (silent) or with its CRC spoiled.
std::vector<std::uint8_t> ApplyAddressFaults(std::span<const AddressFault> faults, std::uint8_t address,
                                             std::chrono::milliseconds sinceStart, std::vector<std::uint8_t> reply);

}  // namespace qh::sim
