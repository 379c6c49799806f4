#include "outputs/run_changes.h"

#include <algorithm>

namespace qh {

namespace {

const PollDevice* Find(const std::vector<PollDevice>& devices, int address) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [address](const PollDevice& device) { return device.address == address; });
    return found == devices.end() ? nullptr : &*found;
}

bool SameOptions(const MeasurementOptions& a, const MeasurementOptions& b) {
    return a.start == b.start && a.length == b.length && a.tempOffset == b.tempOffset && a.humOffset == b.humOffset;
}

DeviceChanges DevicesOf(const std::vector<PollDevice>& before, const std::vector<PollDevice>& after) {
    DeviceChanges changes;
    for (const PollDevice& device : after) {
        const PollDevice* old = Find(before, device.address);
        if (!old) {
            changes.added.push_back(device.address);
            continue;
        }
        if (old->name != device.name) changes.renamed.push_back(device.address);
        if (!SameOptions(old->options, device.options)) changes.corrected.push_back(device.address);
    }
    for (const PollDevice& device : before)
        if (!Find(after, device.address)) changes.removed.push_back(device.address);
    return changes;
}

bool SameExchange(const PollLine& a, const PollLine& b) {
    return a.timeoutMs == b.timeoutMs && a.retries == b.retries && a.pauses == b.pauses;
}

// "device 7 added" or "devices 7, 8 added".
void Say(std::string& text, const std::vector<int>& addresses, const char* what) {
    if (addresses.empty()) return;
    if (!text.empty()) text += "; ";
    text += addresses.size() == 1 ? "device " : "devices ";
    for (std::size_t i = 0; i < addresses.size(); ++i) text += (i ? ", " : "") + std::to_string(addresses[i]);
    text += ' ';
    text += what;
}

void Say(std::string& text, bool changed, const char* what) {
    if (!changed) return;
    if (!text.empty()) text += "; ";
    text += what;
}

}  // namespace

bool RunChanges::DevicesChanged() const {
    return !devices.added.empty() || !devices.removed.empty() || !devices.renamed.empty() || !devices.corrected.empty();
}

bool RunChanges::Any() const {
    return DevicesChanged() || intervalMs || exchange || outputs.csvFile || outputs.csvDir || outputs.mqtt ||
           outputs.mqttDevices || outputs.listen || outputs.http;
}

std::string RunChanges::Text() const {
    std::string text;
    Say(text, devices.added, "added");
    Say(text, devices.removed, "removed");
    Say(text, devices.renamed, "renamed");
    Say(text, devices.corrected, "with new corrections");
    if (intervalMs)
        Say(text, true,
            ("interval_ms " + std::to_string(intervalMs->first) + " -> " + std::to_string(intervalMs->second)).c_str());
    Say(text, exchange, "timeout, retries or pauses");
    Say(text, outputs.csvFile, "CSV file");
    Say(text, outputs.csvDir, "CSV folder");
    Say(text, outputs.mqtt, "MQTT (reconnected)");
    Say(text, outputs.mqttDevices, "MQTT devices (same connection)");
    Say(text, outputs.listen, "HTTP listener (bound anew)");
    Say(text, outputs.http, "HTTP settings");
    return text.empty() ? "nothing changed" : text;
}

RunChanges Compare(const PollSetup& before, const RunOutputs& outputsBefore, const PollSetup& after,
                   const RunOutputs& outputsAfter) {
    RunChanges changes;
    changes.devices = DevicesOf(before.devices, after.devices);
    if (before.plan.intervalMs != after.plan.intervalMs)
        changes.intervalMs = std::pair{before.plan.intervalMs, after.plan.intervalMs};
    changes.exchange = !SameExchange(before.line, after.line);
    OutputChanges& outputs = changes.outputs;
    outputs.csvFile = outputsBefore.csvFile != outputsAfter.csvFile;
    outputs.csvDir = outputsBefore.csvDir != outputsAfter.csvDir;
    const auto& mqttBefore = outputsBefore.mqtt;
    const auto& mqttAfter = outputsAfter.mqtt;
    outputs.mqtt = mqttBefore.has_value() != mqttAfter.has_value() ||
                   (mqttBefore && !SameMqttConnection(*mqttBefore, *mqttAfter));
    outputs.mqttDevices = mqttBefore && mqttAfter && !outputs.mqtt && !SameMqtt(*mqttBefore, *mqttAfter);
    const auto& httpBefore = outputsBefore.http;
    const auto& httpAfter = outputsAfter.http;
    outputs.listen = httpBefore.has_value() != httpAfter.has_value() ||
                     (httpBefore && !(httpBefore->address == httpAfter->address));
    outputs.http = httpBefore && httpAfter && (httpBefore->offlineAfter != httpAfter->offlineAfter ||
                                               httpBefore->webConfigFile != httpAfter->webConfigFile);
    return changes;
}

}  // namespace qh
