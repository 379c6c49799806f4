#pragma once
// What a reload changes: two runs' setups and outputs compared, and the
// words the gateway logs for it ("device 7 added; interval_ms 1000 -> 500").

#include <optional>
#include <string>
#include <vector>

#include "engine/poll_engine.h"
#include "outputs/run_outputs.h"

namespace qh {

struct DeviceChanges {
    std::vector<int> added;      // addresses, in the new order
    std::vector<int> removed;    // in the old order
    std::vector<int> renamed;    // kept, with another name
    std::vector<int> corrected;  // kept, with other corrections or query
};

struct OutputChanges {
    bool csvFile = false;  // another file, or one added or dropped
    bool csvDir = false;
    bool mqtt = false;     // a setting of its connection (SameMqttConnection), or MQTT added or dropped
    bool mqttDevices = false;  // only its devices, discovery or offline_after: the connection is kept
    bool listen = false;   // [http] listen: another address, or a listener added or dropped
    bool http = false;     // the listener's other settings (offline_after, web_config)
};

struct RunChanges {
    DeviceChanges devices;
    std::optional<std::pair<int, int>> intervalMs;  // before, after
    bool exchange = false;  // timeout, retries, gap or settle
    OutputChanges outputs;

    bool DevicesChanged() const;
    bool Any() const;
    // "device 7 added; device 2 removed; interval_ms 1000 -> 500; CSV file";
    // "nothing changed".
    std::string Text() const;
};

RunChanges Compare(const PollSetup& before, const RunOutputs& outputsBefore, const PollSetup& after,
                   const RunOutputs& outputsAfter);

}  // namespace qh
