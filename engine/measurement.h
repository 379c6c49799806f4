#pragma once
// The measurement query and its readings, with the window's meaning of its
// boxes: start and length build the query, and the reply is decoded with the
// start and both corrections.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/frames.h"

namespace qh {

struct MeasurementOptions {
    std::uint8_t start = 0;
    std::uint8_t length = 2;
    std::string tempOffset = "0";
    std::string humOffset = "0";
};

// The sealed query of `device` with the window's function code.
Frame MeasurementFrame(std::uint8_t device, const MeasurementOptions& options);

// What one reply gives, as the window would show it.
struct Readings {
    std::optional<std::uint16_t> register0;  // raw, in register order
    std::optional<std::uint16_t> register1;
    std::string temperature;  // the read-out's text; empty: the read-out stays unchanged
    std::string humidity;
    bool temperatureInvalid = false;  // its register held 65535
    bool humidityInvalid = false;
};
Readings DecodeMeasurement(std::span<const std::uint8_t> reply, const MeasurementOptions& options);

}  // namespace qh
