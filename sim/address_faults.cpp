#include "sim/address_faults.h"

#include <charconv>

#include "sim/sensor_model.h"

namespace qh::sim {

namespace {

std::optional<long long> Whole(std::string_view text, long long max) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) return std::nullopt;
    return value;
}

}  // namespace

std::optional<AddressFault> ParseAddressFault(std::string_view text, AddressFault::Kind kind) {
    constexpr long long kLongestMs = 86'400'000LL * 365;
    AddressFault fault;
    fault.kind = kind;
    const std::size_t at = text.find('@');
    const auto address = Whole(text.substr(0, at), kHighestAssignableAddress);
    if (!address) return std::nullopt;
    fault.address = static_cast<std::uint8_t>(*address);
    if (at == std::string_view::npos) return fault;
    const std::string_view span = text.substr(at + 1);
    const std::size_t dash = span.find('-');
    const auto from = Whole(span.substr(0, dash), kLongestMs);
    if (!from) return std::nullopt;
    fault.from = std::chrono::milliseconds(*from);
    if (dash == std::string_view::npos) return fault;
    const auto until = Whole(span.substr(dash + 1), kLongestMs);
    if (!until || *until <= *from) return std::nullopt;
    fault.until = std::chrono::milliseconds(*until);
    return fault;
}

std::vector<std::uint8_t> ApplyAddressFaults(std::span<const AddressFault> faults, std::uint8_t address,
                                             std::chrono::milliseconds sinceStart, std::vector<std::uint8_t> reply) {
    for (const AddressFault& fault : faults) {
        if (fault.address != address || !fault.ActiveAt(sinceStart) || reply.empty()) continue;
        if (fault.kind == AddressFault::Kind::Silent) return {};
        if (reply.size() >= 2) reply[reply.size() - 2] ^= 0xFF;  // the low CRC byte no longer matches
    }
    return reply;
}

}  // namespace qh::sim
