#include "sim/readings.h"

#include <cmath>
#include <numbers>
#include <random>

namespace qh::sim {

namespace {

double Wave(double seconds, double period, double phase) {
    return std::sin(2 * std::numbers::pi * seconds / period + phase);
}

}  // namespace

std::uint16_t ToRegister(int hundredths) {
    return static_cast<std::uint16_t>(hundredths);  // two's complement for negatives
}

std::array<std::uint16_t, kRegisterCount> RegisterValues(const Readings& readings,
                                                         const std::array<bool, kRegisterCount>& invalid) {
    std::array<std::uint16_t, kRegisterCount> values{ToRegister(readings.temperature), ToRegister(readings.humidity)};
    for (std::size_t i = 0; i < kRegisterCount; ++i) {
        if (invalid[i]) {
            values[i] = kInvalidRegister;
        }
    }
    return values;
}

DriftingClimate::DriftingClimate(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    for (double& p : phases_) {
        p = phase(random);
    }
}

Readings DriftingClimate::At(double seconds) const {
    // Periods of minutes: a poll every 50 ms sees the last digit move now and then.
    const double celsius = 25.0 + 1.5 * Wave(seconds, 600, phases_[0]) + 0.4 * Wave(seconds, 97, phases_[1]);
    const double percent = 50.0 + 7.0 * Wave(seconds, 900, phases_[2]) + 2.0 * Wave(seconds, 131, phases_[3]);
    return {static_cast<int>(std::lround(celsius * 100)), static_cast<int>(std::lround(percent * 100))};
}

}  // namespace qh::sim
