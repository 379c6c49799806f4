#pragma once
// What a poll run shows on standard output, the same on both roads: on a
// terminal one status line rewritten in place, piped one line per poll.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// "2026-12-16T08:30:00.050Z": UTC with milliseconds.
std::string UtcTimeText(std::int64_t epochMs);

// "2026-12-16T08:30:00.050Z 1 answered 25.30 45.00 9.6\n": time, device,
// outcome, temperature, humidity, round-trip ms; "-" where there is none.
struct PolledLine {
    std::int64_t timeMs = 0;
    int device = 1;
    std::string_view outcome;
    std::string_view temperature;
    std::string_view humidity;
    std::optional<double> roundTripMs;
};
std::string PollLineText(const PolledLine& poll);

// "25.30 °C  45.00 %": one device's last readings, "-" for none yet.
std::string OneDeviceText(std::string_view temperature, std::string_view humidity);

// "\rpolls 120  answered 119  lost 1  <devices>  19.98/s" and the erasure
// of whatever a longer line left behind.
std::string StatusLineText(std::int64_t polls, std::int64_t answered, std::int64_t lost, std::string_view devices,
                           std::optional<double> rate);

}  // namespace qh
