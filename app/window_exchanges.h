#pragma once
// The window's measurement requests and the replies it takes for them, as the
// poll records the CLI writes: a request followed by another request before
// any reply came got none (timeout). Pure C++.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/exchange.h"
#include "engine/poll_record.h"

namespace qh {

class WindowExchanges {
public:
    // A frame went out: at timeMs (UTC ms) and at `at` (for the round trip).
    // Returns the record of the measurement request before it, when that one
    // got no reply.
    std::optional<PollRecord> Sent(std::span<const std::uint8_t> frame, std::int64_t timeMs, SteadyTime at);

    // The control refused the frame just announced by Sent: a port error.
    std::optional<PollRecord> SendRefused();

    // The window took `bytes` as the reply to its last request; tAdj and hAdj
    // are the corrections it decodes them with. A record when that request
    // was a measurement.
    std::optional<PollRecord> Received(std::span<const std::uint8_t> bytes, SteadyTime at, const std::string& tAdj,
                                       const std::string& hAdj);

private:
    struct Pending {
        std::array<std::uint8_t, 8> request{};
        std::int64_t timeMs = 0;
        SteadyTime at{};
    };
    std::optional<Pending> pending_;
};

}  // namespace qh
