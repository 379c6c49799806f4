// What a reload's device changes publish on a kept connection: each message
// written as "topic: what", the discovery configuration by the device name
// it carries ("cleared" for the empty retained message).
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mqtt/mqtt_device_changes.h"

namespace qh {
namespace {

MqttSinkSettings Bus()
{
    MqttSinkSettings settings;
    settings.url.prefix = QStringLiteral("gw");
    settings.haDiscovery = true;
    settings.device = 1;
    settings.devices = {{1, QStringLiteral("chamber")}, {5, {}}};
    return settings;
}

std::vector<std::string> Said(const std::vector<MqttMessage>& messages)
{
    std::vector<std::string> said;
    for (const MqttMessage& message : messages) {
        EXPECT_TRUE(message.retain) << message.topic.toStdString();
        std::string what = message.payload.toStdString();
        if (message.topic.endsWith(QStringLiteral("/config")))
            what = message.payload.isEmpty()
                       ? "cleared"
                       : QJsonDocument::fromJson(message.payload).object().value("device").toObject().value("name")
                             .toString().toStdString();
        said.push_back(message.topic.toStdString() + ": " + what);
    }
    return said;
}

TEST(MqttDeviceChanges, WhatTheBrokerIsTold)
{
    struct Case {
        const char* name;
        std::function<void(MqttSinkSettings&)> edit;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"nothing changed", [](MqttSinkSettings&) {}, {}},
        {"a device added: its configuration",
         [](MqttSinkSettings& s) { s.devices.push_back({9, QStringLiteral("cold-store")}); },
         {"homeassistant/sensor/gw_9/temperature/config: cold-store",
          "homeassistant/sensor/gw_9/humidity/config: cold-store"}},
        {"a device removed: offline, its configuration cleared",
         [](MqttSinkSettings& s) { s.devices = {{1, QStringLiteral("chamber")}, {9, {}}}; },
         {"gw/5/availability: offline", "homeassistant/sensor/gw_5/temperature/config: cleared",
          "homeassistant/sensor/gw_5/humidity/config: cleared",
          "homeassistant/sensor/gw_9/temperature/config: QH7421D 9",
          "homeassistant/sensor/gw_9/humidity/config: QH7421D 9"}},
        {"a device renamed: its configuration again",
         [](MqttSinkSettings& s) { s.devices[0].name = QStringLiteral("chamber-A"); },
         {"homeassistant/sensor/gw_1/temperature/config: chamber-A",
          "homeassistant/sensor/gw_1/humidity/config: chamber-A"}},
        {"moved in the list only: nothing", [](MqttSinkSettings& s) { std::swap(s.devices[0], s.devices[1]); }, {}},
        {"discovery turned off, a device swapped: every configuration cleared, none published",
         [](MqttSinkSettings& s) {
             s.haDiscovery = false;
             s.devices.pop_back();
             s.devices.push_back({9, {}});
         },
         {"homeassistant/sensor/gw_1/temperature/config: cleared", "homeassistant/sensor/gw_1/humidity/config: cleared",
          "gw/5/availability: offline", "homeassistant/sensor/gw_5/temperature/config: cleared",
          "homeassistant/sensor/gw_5/humidity/config: cleared"}},
        {"another discovery prefix: cleared there, published here",
         [](MqttSinkSettings& s) {
             s.discoveryPrefix = QStringLiteral("ha");
             s.devices.pop_back();
         },
         {"homeassistant/sensor/gw_1/temperature/config: cleared", "homeassistant/sensor/gw_1/humidity/config: cleared",
          "gw/5/availability: offline", "homeassistant/sensor/gw_5/temperature/config: cleared",
          "homeassistant/sensor/gw_5/humidity/config: cleared", "ha/sensor/gw_1/temperature/config: chamber",
          "ha/sensor/gw_1/humidity/config: chamber"}},
    };
    for (const Case& c : cases) {
        MqttSinkSettings after = Bus();
        c.edit(after);
        EXPECT_EQ(Said(DeviceChangeMessages(Bus(), after)), c.said) << c.name;
    }
}

TEST(MqttDeviceChanges, DiscoveryTurnedOnAnnouncesEveryDevice)
{
    MqttSinkSettings before = Bus();
    before.haDiscovery = false;
    EXPECT_EQ(Said(DeviceChangeMessages(before, Bus())),
              (std::vector<std::string>{"homeassistant/sensor/gw_1/temperature/config: chamber",
                                        "homeassistant/sensor/gw_1/humidity/config: chamber",
                                        "homeassistant/sensor/gw_5/temperature/config: QH7421D 5",
                                        "homeassistant/sensor/gw_5/humidity/config: QH7421D 5"}));
}

}  // namespace
}  // namespace qh
