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

// The query of `device` with the window's function code (bytes 0 to 5; the
// line's framing seals it).
Frame MeasurementFrame(std::uint8_t device, const MeasurementOptions& options);

// One read-out after a reply: the text the window shows, exact to its two
// decimals (a correction may reach 1e300, beyond a double's digits), and the
// reading as the number every sum, chart and payload takes.
struct ReadOut {
    std::string shown;            // "25.30"; empty: the read-out stays unchanged
    std::optional<double> value;  // none: no reading (nothing decoded, or an invalid register)
    bool invalid = false;         // its register held 65535: the read-out shows "0", but there is no reading

    // The read-out that shows `shown`, its number read from the text once, here.
    static ReadOut Of(std::string shown, bool invalid = false);
};

// What one reply gives, as the window would show it.
struct Readings {
    std::optional<std::uint16_t> register0;  // raw, in register order
    std::optional<std::uint16_t> register1;
    ReadOut temperature;
    ReadOut humidity;
};
Readings DecodeMeasurement(std::span<const std::uint8_t> reply, const MeasurementOptions& options);

}  // namespace qh
