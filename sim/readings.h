#pragma once
// What the sensor measures, in hundredths (2530 is 25.30 °C), and how a
// reading becomes a register value.

#include <array>
#include <cstdint>

#include "sim/sensor_model.h"

namespace qh::sim {

struct Readings {
    int temperature = 0;  // hundredths of °C
    int humidity = 0;     // hundredths of %
};

inline constexpr Readings kFixedReadings{2530, 4500};

// The range a register can carry and the tool shows: 0 to 20000 as they are,
// -45535 to -1 as 16-bit two's complement (20001 to 65535 on the wire).
inline constexpr int kLowestHundredths = -45535;
inline constexpr int kHighestHundredths = 20000;
inline constexpr std::uint16_t kInvalidRegister = 0xFFFF;

std::uint16_t ToRegister(int hundredths);

// Register values for the readings; a register marked invalid reads 65535.
std::array<std::uint16_t, kRegisterCount> RegisterValues(const Readings& readings,
                                                         const std::array<bool, kRegisterCount>& invalid);

// Smooth, slow drift around 25 °C and 50 %: a sum of slow sine waves with
// phases taken from the seed, so the values stay within 23 to 27 °C and
// 40 to 60 % and never jump.
class DriftingClimate {
public:
    explicit DriftingClimate(std::uint32_t seed);
    Readings At(double seconds) const;

private:
    std::array<double, 4> phases_{};
};

}  // namespace qh::sim
