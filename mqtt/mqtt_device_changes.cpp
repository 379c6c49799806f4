/*
 * Compares the devices of two settings and returns the MQTT messages that lead the broker from one
 * to the other. DeviceChangeMessages() walks the old devices first to retire what is gone, then
 * the new ones to announce what is new or changed, so clearing messages come before
 * configurations. MqttSink::Reconfigure() calls it before overwriting its own settings and
 * publishes the result in this order.
 */
#include "mqtt/mqtt_device_changes.h"

#include <algorithm>

namespace qh {

namespace {

// The devices as the sink serves them: an empty list is the one `device`.
std::vector<MqttDevice> DevicesOf(const MqttSinkSettings& settings)
{
    if (settings.devices.empty())
        return {{settings.device, {}}};
    return settings.devices;
}

const MqttDevice* Find(const std::vector<MqttDevice>& devices, int address)
{
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [address](const MqttDevice& device) { return device.address == address; });
    return found == devices.end() ? nullptr : &*found;
}

std::vector<MqttMessage> Discovery(const MqttSinkSettings& settings, const MqttDevice& device)
{
    // More than one device means a bus, whose sensors also depend on the gateway's topic.
    return DiscoveryMessages(settings.discoveryPrefix, settings.url.prefix, device.address, device.name,
                             DevicesOf(settings).size() > 1);
}

}  // namespace

// From devices 1 and 2 to devices 2 and 3, nothing else changed and discovery on: 1 goes offline
// and its configuration is emptied, 2 gets nothing, 3 gets its configuration.
std::vector<MqttMessage> DeviceChangeMessages(const MqttSinkSettings& before, const MqttSinkSettings& after)
{
    const std::vector<MqttDevice> was = DevicesOf(before);
    const std::vector<MqttDevice> is = DevicesOf(after);
    // Discovery topics hold the prefix, not the name: another prefix or
    // discovery turned off clears every old one.
    const bool discoveryMoved = before.discoveryPrefix != after.discoveryPrefix;
    std::vector<MqttMessage> messages;
    for (const MqttDevice& device : was) {
        const bool removed = !Find(is, device.address);
        if (removed)
            messages.push_back({AvailabilityTopic(before.url.prefix, device.address), kOffline, true});
        if (before.haDiscovery && (removed || !after.haDiscovery || discoveryMoved))
            for (const MqttMessage& config : Discovery(before, device))
                messages.push_back({config.topic, {}, true});
    }
    if (!after.haDiscovery)
        return messages;
    for (const MqttDevice& device : is) {
        const MqttDevice* old = Find(was, device.address);
        if (!old || old->name != device.name || !before.haDiscovery || discoveryMoved)
            for (const MqttMessage& config : Discovery(after, device))
                messages.push_back(config);
    }
    return messages;
}

}  // namespace qh
