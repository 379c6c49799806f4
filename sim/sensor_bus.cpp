#include "sim/sensor_bus.h"

#include "sim/line_collision.h"

namespace qh::sim {

SensorBus::SensorBus(std::span<const std::uint8_t> addresses) : sensors_(addresses.begin(), addresses.end()) {}

std::vector<std::vector<std::uint8_t>> SensorBus::Replies(std::span<const std::uint8_t> request) {
    std::vector<std::vector<std::uint8_t>> replies;
    for (SensorModel& sensor : sensors_) {
        std::vector<std::uint8_t> reply = sensor.Handle(request);
        if (!reply.empty()) {
            replies.push_back(std::move(reply));
        }
    }
    return replies;
}

std::vector<std::uint8_t> SensorBus::Handle(std::span<const std::uint8_t> request) {
    const std::vector<std::vector<std::uint8_t>> replies = Replies(request);
    if (replies.empty()) {
        return {};
    }
    return CollideOnLine(replies);
}

}  // namespace qh::sim
