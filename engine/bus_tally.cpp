/*
 * Adds each poll to the run's total and to its device's own counts, then turns both into the text
 * that closes a run. Record() makes a device's entry at its first poll, so Summary() can list the
 * entries as they stand. SilentRunEnd() reads the total afterwards and can turn a successful end
 * into a failure.
 */
#include "engine/bus_tally.h"

#include <algorithm>

namespace qh {

std::string DeviceLabel(int device, const std::string& name) {
    return name.empty() ? std::to_string(device) : name + " (" + std::to_string(device) + ')';
}

std::string LateRoundsText(std::int64_t lateRounds, std::int64_t longestLateMs) {
    if (lateRounds == 0) return {};
    return "rounds late: " + std::to_string(lateRounds) + " (the latest by " + std::to_string(longestLateMs) +
           " ms): the devices took longer than the interval\n";
}

RunResult BusTally::Record(const PollRecord& record) {
    // Lateness is counted per record: a round adds one for each of its records that carries a
    // positive value.
    if (record.roundLateMs > 0) {
        ++lateRounds_;
        longestLateMs_ = std::max(longestLateMs_, record.roundLateMs);
    }
    all_.Add(record);
    for (Entry& entry : devices_) {
        if (entry.address != record.device) continue;
        entry.counts.Add(record);
        return {};
    }
    // The first record's name stays, whatever later ones of this address say. Growing the vector
    // may move the entries, and pointers from Device() then no longer hold.
    devices_.push_back({record.device, record.name, {}});
    devices_.back().counts.Add(record);
    return {};
}

const PollCounts* BusTally::Device(int address) const {
    for (const Entry& entry : devices_)
        if (entry.address == address) return &entry.counts;
    return nullptr;
}

RunResult SilentRunEnd(const BusTally& tally, RunResult end) {
    const std::int64_t polls = tally.All().Polls();
    // An end that already failed keeps its own reason, and a run without polls has no silence to
    // report.
    if (!end || polls == 0 || tally.All().Answered() > 0) return end;
    return Failed{Failure{FailureKind::NoReply, "no poll was answered (" + std::to_string(polls) +
                                                    (polls == 1 ? " poll)" : " polls)")}};
}

std::string BusTally::Summary() const {
    const std::string reconnects = (reconnects_ ? "reconnects: " + std::to_string(*reconnects_) + '\n' : std::string()) +
                                   LateRoundsText(lateRounds_, longestLateMs_);
    if (devices_.size() <= 1) return (devices_.empty() ? all_.Summary() : devices_.front().counts.Summary()) + reconnects;
    std::string text;
    for (const Entry& entry : devices_) {
        text += "device " + DeviceLabel(entry.address, entry.name) + ":\n";
        const std::string block = entry.counts.Summary();
        std::size_t from = 0;
        // Blank lines are dropped, and a line is copied only if a newline ends it.
        for (std::size_t end; (end = block.find('\n', from)) != std::string::npos; from = end + 1)
            if (end > from) text += "  " + block.substr(from, end - from) + '\n';
    }
    const std::string totals = all_.Summary();
    return text + "all " + std::to_string(devices_.size()) + " devices: " + totals.substr(0, totals.find('\n')) + '\n' +
           reconnects;
}

}  // namespace qh
