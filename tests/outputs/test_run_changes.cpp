// What a reload changes, from two descriptions of a run: its devices, its
// schedule and exchange, and its outputs, with the words the gateway logs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "outputs/run_changes.h"

namespace qh {
namespace {

// ThreeDevices and Outputs describe a starting run, and each case edits a fresh copy of that pair.
// Compare takes the untouched pair first and the edited pair second; its result gives the change
// in words through Text() and as a yes or no through Any(). The second test covers a description
// that is kept, where WithoutPassword replaces the MQTT password and SameMqtt still has to compare
// it with a plain one.
PollSetup ThreeDevices() {
    PollSetup setup;
    setup.devices = {{1, "chamber-1", {}}, {5, {}, {}}, {9, "cold-store", {}}};
    setup.plan.intervalMs = 1000;
    return setup;
}

// Has a CSV folder, MQTT and HTTP all set, so that a case can drop or alter any one of them; the
// MQTT devices repeat the ids and names of ThreeDevices.
RunOutputs Outputs() {
    RunOutputs outputs;
    outputs.csvDir = QStringLiteral("/var/lib/qh7421d/line1");
    MqttSinkSettings mqtt;
    mqtt.url.host = QStringLiteral("broker");
    mqtt.password = QByteArray("hunter2");
    mqtt.devices = {{1, QStringLiteral("chamber-1")}, {5, {}}, {9, QStringLiteral("cold-store")}};
    outputs.mqtt = mqtt;
    outputs.http = HttpOutput{{"127.0.0.1", 9421}, 3, {}};
    return outputs;
}

TEST(RunChanges, WhatAReloadChangesInWords) {
    struct Case {
        const char* name;
        std::function<void(PollSetup&, RunOutputs&)> edit;
        std::string text;
    };
    const Case cases[] = {
        {"the same file", [](PollSetup&, RunOutputs&) {}, "nothing changed"},
        {"a device added and one removed",
         [](PollSetup& s, RunOutputs&) { s.devices = {{1, "chamber-1", {}}, {9, "cold-store", {}}, {7, {}, {}}}; },
         "device 7 added; device 5 removed"},
        {"renamed, corrected and moved: only what each device changed",
         [](PollSetup& s, RunOutputs&) {
             // The order changes too, which is not reported by itself. Device 5 now stands at
             // index 2, so the next line corrects that device, and the words follow the new order:
             // 9 before 5.
             s.devices = {{9, "cold", {}}, {1, "chamber-1", {}}, {5, {}, {}}};
             s.devices[2].options.tempOffset = "1.5";
         },
         "device 9 renamed; device 5 with new corrections"},
        {"the schedule and the exchange",
         [](PollSetup& s, RunOutputs&) {
             s.plan.intervalMs = 500;
             s.line.retries = 2;
         },
         "interval_ms 1000 -> 500; timeout, retries or pauses"},
        {"a gap is the exchange's", [](PollSetup& s, RunOutputs&) { s.line.pauses.gapMs = 20; },
         "timeout, retries or pauses"},
        {"daily files to one file",
         [](PollSetup&, RunOutputs& o) {
             // Both settings differ, one cleared and one set, so both are named.
             o.csvDir.reset();
             o.csvFile = QStringLiteral("/tmp/all.csv");
         },
         "CSV file; CSV folder"},
        {"another broker", [](PollSetup&, RunOutputs& o) { o.mqtt->url.host = QStringLiteral("other"); },
         "MQTT (reconnected)"},
        {"another password", [](PollSetup&, RunOutputs& o) { o.mqtt->password = QByteArray("hunter3"); },
         "MQTT (reconnected)"},
        {"MQTT's devices alone keep the connection", [](PollSetup&, RunOutputs& o) { o.mqtt->devices.pop_back(); },
         "MQTT devices (same connection)"},
        {"a renamed device and discovery turned on",
         [](PollSetup&, RunOutputs& o) {
             // A name and the discovery switch can change without a new connection, unlike the
             // host, password, client id or queue size.
             o.mqtt->devices[0].name = QStringLiteral("chamber-A");
             o.mqtt->haDiscovery = true;
         },
         "MQTT devices (same connection)"},
        {"a bus down to one device: another last will",
         [](PollSetup&, RunOutputs& o) { o.mqtt->devices.resize(1); }, "MQTT (reconnected)"},
        {"another client id", [](PollSetup&, RunOutputs& o) { o.mqtt->clientId = QStringLiteral("other"); },
         "MQTT (reconnected)"},
        {"another queue size", [](PollSetup&, RunOutputs& o) { o.mqtt->queueCapacity = 50; }, "MQTT (reconnected)"},
        {"MQTT dropped", [](PollSetup&, RunOutputs& o) { o.mqtt.reset(); }, "MQTT (reconnected)"},
        {"another port to listen on", [](PollSetup&, RunOutputs& o) { o.http->address.port = 9422; },
         "HTTP listener (bound anew)"},
        {"the listener dropped", [](PollSetup&, RunOutputs& o) { o.http.reset(); }, "HTTP listener (bound anew)"},
        {"the listener's other settings",
         [](PollSetup&, RunOutputs& o) {
             // The address stays as it was, so the listener need not be bound anew.
             o.http->offlineAfter = 5;
             o.http->webConfigFile = "/etc/qh7421d/web.yml";
         },
         "HTTP settings"},
    };
    for (const Case& c : cases) {
        PollSetup setup = ThreeDevices();
        RunOutputs outputs = Outputs();
        c.edit(setup, outputs);
        // The first pair is built again, so an edit cannot reach the side it is compared with.
        const RunChanges changes = Compare(ThreeDevices(), Outputs(), setup, outputs);
        EXPECT_EQ(changes.Text(), c.text) << c.name;
        EXPECT_EQ(changes.Any(), c.text != "nothing changed") << c.name;
    }
}

// The kept description holds the password's digest only, and still tells a
// new password from the same one.
TEST(RunChanges, AKeptDescriptionComparesThePasswordByItsDigest) {
    const RunOutputs kept = WithoutPassword(Outputs());
    ASSERT_TRUE(kept.mqtt->password);
    EXPECT_FALSE(kept.mqtt->password->contains("hunter2"));
    EXPECT_TRUE(SameMqtt(*kept.mqtt, *Outputs().mqtt));
    // Taking the password out twice must not digest the digest, or the kept description would no
    // longer match.
    EXPECT_TRUE(SameMqtt(*WithoutPassword(kept).mqtt, *Outputs().mqtt));
    RunOutputs other = Outputs();
    other.mqtt->password = QByteArray("hunter3");
    // Guards against a comparison that passes by leaving the password out.
    EXPECT_FALSE(SameMqtt(*kept.mqtt, *other.mqtt));
}

}  // namespace
}  // namespace qh
