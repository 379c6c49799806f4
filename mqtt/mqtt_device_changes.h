#pragma once
// What the broker is told when a run's devices change and its connection is
// kept: removed devices marked offline and their discovery configuration
// cleared (an empty retained message, as Home Assistant takes it), new and
// renamed devices' configuration published. No I/O.

#include <vector>

#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_sink.h"

namespace qh {

// The messages that take the broker from `before`'s devices to `after`'s,
// the two on the same connection (SameMqttConnection in
// outputs/run_outputs.h). The availability of the devices kept or added is
// the sink's to publish: it knows their state.
std::vector<MqttMessage> DeviceChangeMessages(const MqttSinkSettings& before, const MqttSinkSettings& after);

}  // namespace qh
