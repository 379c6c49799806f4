#pragma once
// Several sensors on one line. Each hears every request and answers for
// itself; when more than one answers, the replies collide on the line
// unless they take turns (bus_replies.h).

#include <cstdint>
#include <span>
#include <vector>

#include "sim/sensor_model.h"

namespace qh::sim {

class SensorBus {
public:
    explicit SensorBus(std::span<const std::uint8_t> addresses);

    std::size_t Size() const { return sensors_.size(); }
    SensorModel& Sensor(std::size_t index) { return sensors_.at(index); }
    const SensorModel& Sensor(std::size_t index) const { return sensors_.at(index); }

    // Every reply to the request, in the order of the bus; none when all stay silent.
    std::vector<std::vector<std::uint8_t>> Replies(std::span<const std::uint8_t> request);
    // What the line carries after the request: nothing, one reply, or the
    // bytes of several colliding replies.
    std::vector<std::uint8_t> Handle(std::span<const std::uint8_t> request);

private:
    std::vector<SensorModel> sensors_;
};

}  // namespace qh::sim
