#include "engine/bus_tally.h"

namespace qh {

std::string DeviceLabel(int device, const std::string& name) {
    return name.empty() ? std::to_string(device) : name + " (" + std::to_string(device) + ')';
}

RunResult BusTally::Record(const PollRecord& record) {
    all_.Add(record);
    for (Entry& entry : devices_) {
        if (entry.address != record.device) continue;
        entry.counts.Add(record);
        return {};
    }
    devices_.push_back({record.device, record.name, {}});
    devices_.back().counts.Add(record);
    return {};
}

const PollCounts* BusTally::Device(int address) const {
    for (const Entry& entry : devices_)
        if (entry.address == address) return &entry.counts;
    return nullptr;
}

std::string BusTally::Summary() const {
    const std::string reconnects = reconnects_ ? "reconnects: " + std::to_string(*reconnects_) + '\n' : std::string();
    if (devices_.size() <= 1) return (devices_.empty() ? all_.Summary() : devices_.front().counts.Summary()) + reconnects;
    std::string text;
    for (const Entry& entry : devices_) {
        text += "device " + DeviceLabel(entry.address, entry.name) + ":\n";
        const std::string block = entry.counts.Summary();
        std::size_t from = 0;
        for (std::size_t end; (end = block.find('\n', from)) != std::string::npos; from = end + 1)
            if (end > from) text += "  " + block.substr(from, end - from) + '\n';
    }
    const std::string totals = all_.Summary();
    return text + "all " + std::to_string(devices_.size()) + " devices: " + totals.substr(0, totals.find('\n')) + '\n' +
           reconnects;
}

}  // namespace qh
