// The MQTT settings that poll and the gateway both build: the defaults they
// fill in and the names their refusals give.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "mqtt/mqtt_settings.h"

namespace qh {
namespace {

// These labels begin the error texts, so a refusal names the setting in the words of whoever
// called.
const MqttFileNames kNames{QStringLiteral("ca_file in [mqtt]"), QStringLiteral("password_file in [mqtt]")};

// The smallest choice that builds. The parsed URL is dereferenced unchecked, so the literal must
// remain a valid one.
MqttChoice Choice(std::vector<MqttDevice> devices)
{
    MqttChoice choice;
    choice.url = *ParseMqttUrl(QStringLiteral("mqtt://gw@broker/site"));
    choice.devices = std::move(devices);
    choice.portName = QStringLiteral("/dev/ttyUSB0");
    return choice;
}

// With one device an unset value stays unset; with two or more it becomes kDefaultOfflineAfter. A
// given value is kept in both situations, even 1.
TEST(MqttSettings, OfflineAfterDefaultsOnABusOnly)
{
    struct Case {
        std::vector<MqttDevice> devices;
        std::optional<int> given;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {{{4, {}}}, std::nullopt, std::nullopt},
        {{{4, {}}}, 7, 7},
        {{{4, {}}, {5, QStringLiteral("hall")}}, std::nullopt, kDefaultOfflineAfter},
        {{{4, {}}, {5, {}}}, 1, 1},
    };
    for (const Case& c : cases) {
        MqttChoice choice = Choice(c.devices);
        choice.offlineAfter = c.given;
        const Result<MqttSetUp, Failure> setUp = BuildMqttSettings(choice, kNames);
        // The lines below read through the result, so a failure has to end the test here.
        ASSERT_TRUE(setUp) << setUp.error().text;
        EXPECT_EQ(setUp->settings.offlineAfter, c.expected);
        // The first device in the list also fills the single device field and ends the client id,
        // after the last part of the port's path: "-ttyUSB0-4".
        EXPECT_EQ(setUp->settings.device, 4);
        EXPECT_EQ(setUp->settings.devices.size(), c.devices.size());
        EXPECT_TRUE(setUp->settings.clientId.endsWith(QStringLiteral("-ttyUSB0-4")));
    }
}

TEST(MqttSettings, ThePasswordFileWinsOverOneGivenOtherwise)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("password")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The line end is not part of the password: "from-file" is expected below.
    file.write("from-file\n");
    // Closing writes out the buffer, so the file has its content when it is opened again by name.
    file.close();
    MqttChoice choice = Choice({{1, {}}});
    choice.password = QByteArray("from-environment");
    // Built once without the file, to show that the other password does count until a file is
    // named.
    EXPECT_EQ(BuildMqttSettings(choice, kNames)->settings.password, QByteArray("from-environment"));
    choice.passwordFile = file.fileName();
    EXPECT_EQ(BuildMqttSettings(choice, kNames)->settings.password, QByteArray("from-file"));
}

TEST(MqttSettings, AnUnreadableFileIsNamedAsTheRunNamesIt)
{
    const QString missing = QStringLiteral("/nonexistent/qh7421d-test");
    for (const bool ca : {true, false}) {
        MqttChoice choice = Choice({{1, {}}});
        (ca ? choice.caFile : choice.passwordFile) = missing;
        const Result<MqttSetUp, Failure> setUp = BuildMqttSettings(choice, kNames);
        ASSERT_FALSE(setUp);
        EXPECT_EQ(setUp.error().kind, FailureKind::Output);
        const std::string name = (ca ? kNames.caFile : kNames.passwordFile).toStdString();
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning and leaves the rest of the message, such as a reason, open.
        EXPECT_EQ(setUp.error().text.rfind(name + ": cannot read '" + missing.toStdString() + "'", 0), 0u)
            << setUp.error().text;
    }
}

}  // namespace
}  // namespace qh
