// qh7421d-cli poll --mqtt as a user runs it: the simulated sensor on a
// pseudo-terminal, a real Mosquitto broker, a subscriber reading along.
#include <QDeadlineTimer>
#include <algorithm>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "broker_process.h"
#include "cli/exit_code_help.h"
#include "sim_process.h"
#include "subscriber.h"
#include "tests/support/build_paths.h"

namespace qh::cli {
namespace {

using mqtt_test::BrokerConfig;
using mqtt_test::BrokerProcess;
using mqtt_test::Received;
using mqtt_test::Subscriber;
using namespace std::chrono_literals;

QJsonObject Json(const QByteArray& payload) { return QJsonDocument::fromJson(payload).object(); }

std::vector<QByteArray> Payloads(const std::vector<Received>& messages)
{
    std::vector<QByteArray> payloads;
    for (const Received& message : messages)
        payloads.push_back(message.payload);
    return payloads;
}

// Reading times in arrival order, repeats removed (QoS 1 may deliver a
// message twice around a broker restart; two polls can share a time when
// one was lost and the next was due at once, but never a whole payload).
QStringList Times(const std::vector<Received>& states)
{
    QStringList times;
    std::vector<QByteArray> seen;
    for (const Received& message : states) {
        if (std::find(seen.begin(), seen.end(), message.payload) != seen.end())
            continue;
        seen.push_back(message.payload);
        times << Json(message.payload).value("time").toString();
    }
    return times;
}

// The simulated sensor, fixed readings, on its own pseudo-terminal.
class Sensor {
public:
    Sensor()
    {
        std::string error;
        if (process_.Start({"--fixed", "--temp", "21.50", "--hum", "40.00"}, error))
            device_ = QString::fromStdString(process_.DevicePath());
    }
    QString Device() const { return device_; }

private:
    qh::sim::test::SimProcess process_;
    QString device_;
};

class Gateway {
public:
    // args after "poll --port DEVICE --baud 19200"; password: put into the
    // environment variable, never on the command line.
    void Start(const QString& device, const QStringList& args, const QString& password = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QH7421D_MQTT_PASSWORD"));
        if (!password.isEmpty())
            environment.insert(QStringLiteral("QH7421D_MQTT_PASSWORD"), password);
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromUtf8(qh::built::CliProgram()),
                       QStringList{QStringLiteral("poll"), QStringLiteral("--port"), device, QStringLiteral("--baud"),
                                   QStringLiteral("19200")} +
                           args);
        process_.waitForStarted(5000);
    }
    // The exit code, or -1 when it did not end in time (then it is killed).
    int Wait(int timeoutMs)
    {
        if (!process_.waitForFinished(timeoutMs)) {
            process_.kill();
            process_.waitForFinished(5000);
            return -1;
        }
        stdout_ += process_.readAllStandardOutput();
        stderr_ += process_.readAllStandardError();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QString Err() const { return QString::fromUtf8(stderr_); }
    QString Out() const { return QString::fromUtf8(stdout_); }

private:
    QProcess process_;
    QByteArray stdout_, stderr_;
};

class MqttGateway : public testing::Test {
protected:
    QString Url(const QString& user = {}) const
    {
        const QString userPart = user.isEmpty() ? QString() : user + QLatin1Char('@');
        return QStringLiteral("mqtt://") + userPart + QStringLiteral("127.0.0.1:%1/e2e").arg(broker_.Port());
    }

    BrokerProcess broker_;
    Subscriber subscriber_;
};

TEST_F(MqttGateway, ReadingsOfTheSensorArriveAsJsonInOrder)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "e2e/#"));
    Sensor sensor;
    ASSERT_FALSE(sensor.Device().isEmpty());
    Gateway gateway;
    gateway.Start(sensor.Device(), {"--interval", "50", "--count", "30", "--mqtt", Url()});
    ASSERT_EQ(gateway.Wait(30000), kExitOk) << gateway.Err().toStdString();

    ASSERT_TRUE(subscriber_.WaitFor([](const auto& m) { return m.size() >= 32; }, 10s));
    const auto states = subscriber_.On("e2e/1/state");
    ASSERT_EQ(states.size(), 30u);
    // On a busy machine a poll may be lost (the next one is then due at
    // once); its reading still goes out, with its outcome.
    QString previous;
    int answered = 0;
    for (const Received& message : states) {
        const QJsonObject reading = Json(message.payload);
        EXPECT_EQ(reading.value("device").toInt(), 1);
        if (reading.value("outcome").toString() == QLatin1String("answered")) {
            ++answered;
            EXPECT_DOUBLE_EQ(reading.value("temperature").toDouble(), 21.5);
            EXPECT_DOUBLE_EQ(reading.value("humidity").toDouble(), 40.0);
            EXPECT_EQ(reading.value("registers").toArray(), (QJsonArray{2150, 4000}));
            EXPECT_GT(reading.value("round_trip_ms").toDouble(), 0.0);
        } else {
            EXPECT_TRUE(reading.value("temperature").isNull());
            EXPECT_TRUE(reading.value("registers").toArray().isEmpty());
        }
        const QString time = reading.value("time").toString();
        EXPECT_GE(time, previous);  // RFC 3339 UTC texts sort as times
        previous = time;
    }
    EXPECT_GE(answered, 25);
    EXPECT_EQ(Payloads(subscriber_.On("e2e/1/availability")), (std::vector<QByteArray>{"online", "offline"}));
    EXPECT_TRUE(gateway.Err().contains(QStringLiteral("MQTT: 30 published, 0 queued while the broker was away, "
                                                      "0 dropped, 0 unsent")))
        << gateway.Err().toStdString();
}

TEST_F(MqttGateway, KilledGatewayIsMarkedOfflineByItsLastWill)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "e2e/1/#"));
    Sensor sensor;
    Gateway gateway;
    gateway.Start(sensor.Device(), {"--interval", "50", "--duration", "60s", "--mqtt", Url()});
    ASSERT_TRUE(subscriber_.WaitFor([](const auto& m) { return m.size() >= 5; }, 15s));
    ASSERT_EQ(Payloads(subscriber_.On("e2e/1/availability")), std::vector<QByteArray>{"online"});

    gateway.Kill();  // SIGKILL: no goodbye, only the will
    EXPECT_TRUE(subscriber_.WaitFor(
        [](const auto& m) { return !m.empty() && m.back().payload == "offline"; }, 10s));
    // And a dashboard that connects later finds it offline too.
    Subscriber late;
    ASSERT_TRUE(late.Start(broker_.Port(), "e2e/1/availability", "late-dashboard"));
    ASSERT_TRUE(late.WaitFor([](const auto& m) { return !m.empty(); }, 5s));
    EXPECT_EQ(late.Messages().front().payload, QByteArray("offline"));
    EXPECT_TRUE(late.Messages().front().retained);
}

TEST_F(MqttGateway, BrokerAwayForSecondsPollingGoesOnAndNothingIsLost)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "e2e/1/state"));
    Sensor sensor;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    Gateway gateway;
    gateway.Start(sensor.Device(), {"--interval", "50", "--count", "120", "--csv", csv, "--mqtt", Url()});

    ASSERT_TRUE(subscriber_.WaitFor([](const auto& m) { return m.size() >= 20; }, 15s));
    broker_.Stop();
    QThread::sleep(3);
    ASSERT_TRUE(broker_.Start());
    ASSERT_EQ(gateway.Wait(60000), kExitOk) << gateway.Err().toStdString();

    // Every poll went to the log while the broker was away ...
    QFile log(csv);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = log.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 121);  // header and 120 polls
    // ... and every reading reached the subscriber, in order.
    ASSERT_TRUE(subscriber_.WaitFor([](const auto& m) { return Times(m).size() >= 120; }, 15s));
    const QStringList times = Times(subscriber_.On("e2e/1/state"));
    QStringList sorted = times;
    sorted.sort();
    EXPECT_EQ(times, sorted);
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(QString::fromUtf8(rows[i].split(',').first()), times.value(i - 1)) << "poll " << i;

    const QString err = gateway.Err();
    EXPECT_TRUE(err.contains(QStringLiteral("MQTT: lost the broker at"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("again"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("MQTT: 120 published"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("0 dropped, 0 unsent"))) << err.toStdString();
}

TEST_F(MqttGateway, StartUpFailuresHaveTheirOwnExitCodes)
{
    const QString password = QStringLiteral("correct horse");
    ASSERT_TRUE(broker_.Start(BrokerConfig{QStringLiteral("gw"), password, {}, {}}));
    QTemporaryDir dir;
    QFile passwordFile(dir.filePath(QStringLiteral("password")));
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(password.toUtf8() + "\n");
    passwordFile.close();
    const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1/e2e").arg(mqtt_test::FreePort());

    struct Case {
        const char* name;
        QStringList args;
        QString envPassword;
        int exitCode;
        const char* errorPart;
    };
    const Case cases[] = {
        {"malformed URL", {"--mqtt", "mqtt//127.0.0.1/e2e"}, {}, kExitUsage, "--mqtt"},
        {"password in the URL", {"--mqtt", "mqtt://gw:pw@127.0.0.1/e2e"}, {}, kExitUsage, "password"},
        {"nobody listens", {"--mqtt", nobody}, {}, kExitBroker, "cannot reach the MQTT broker"},
        {"wrong password", {"--mqtt", Url("gw")}, "wrong horse", kExitBrokerAuth, "refused the credentials"},
        {"no password", {"--mqtt", Url("gw")}, {}, kExitBrokerAuth, "refused the credentials"},
        {"password from the environment", {"--mqtt", Url("gw")}, password, kExitOk, "MQTT: 2 published"},
        {"password from a file", {"--mqtt", Url("gw"), "--mqtt-password-file", passwordFile.fileName()}, {},
         kExitOk, "MQTT: 2 published"},
    };
    Sensor sensor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gateway gateway;
        gateway.Start(sensor.Device(), QStringList{"--interval", "50", "--count", "2"} + c.args, c.envPassword);
        EXPECT_EQ(gateway.Wait(30000), c.exitCode) << gateway.Err().toStdString();
        EXPECT_TRUE(gateway.Err().contains(QLatin1String(c.errorPart))) << gateway.Err().toStdString();
        EXPECT_FALSE((gateway.Err() + gateway.Out()).contains(QStringLiteral("horse")));
    }
}

TEST_F(MqttGateway, OnABusEachDeviceHasItsStateAndAvailability)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "e2e/#"));
    Subscriber discovery;
    ASSERT_TRUE(discovery.Start(broker_.Port(), "homeassistant/#", "test-discovery"));
    qh::sim::test::SimProcess bus;
    std::string error;
    // Device 2 says nothing from 2 s to 4 s of the simulator's time.
    ASSERT_TRUE(bus.Start({"--address", "1,2,3", "--fixed", "--silent", "2@2000-4000"}, error)) << error;
    Gateway gateway;
    gateway.Start(QString::fromStdString(bus.DevicePath()),
                  {"--address", "1-3", "--interval", "200", "--duration", "6s", "--mqtt", Url(),
                   "--mqtt-offline-after", "2", "--ha-discovery"});
    ASSERT_EQ(gateway.Wait(30000), kExitOk) << gateway.Err().toStdString();
    ASSERT_TRUE(subscriber_.WaitFor(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Received& m) {
                return m.topic == "e2e/availability" && m.payload == "offline";
            });
        },
        10s));

    // Each device on its own topic, every round; only device 2 lost polls.
    const auto states1 = subscriber_.On("e2e/1/state");
    const auto states2 = subscriber_.On("e2e/2/state");
    const auto states3 = subscriber_.On("e2e/3/state");
    ASSERT_GE(states1.size(), 20u);
    EXPECT_EQ(states2.size(), states1.size());
    EXPECT_EQ(states3.size(), states1.size());
    int lost2 = 0;
    for (const auto& [device, states] : {std::pair{1, states1}, std::pair{2, states2}, std::pair{3, states3}}) {
        for (const Received& message : states) {
            const QJsonObject reading = Json(message.payload);
            EXPECT_EQ(reading.value("device").toInt(), device);
            const bool answered = reading.value("outcome").toString() == QLatin1String("answered");
            if (device == 2) {
                lost2 += answered ? 0 : 1;
            } else {
                EXPECT_TRUE(answered) << message.payload.toStdString();
            }
        }
    }
    EXPECT_GE(lost2, 5);
    // Offline after two misses in a row, online at the next answer, offline at the end.
    EXPECT_EQ(Payloads(subscriber_.On("e2e/2/availability")),
              (std::vector<QByteArray>{"online", "offline", "online", "offline"}));
    EXPECT_EQ(Payloads(subscriber_.On("e2e/1/availability")), (std::vector<QByteArray>{"online", "offline"}));
    EXPECT_EQ(Payloads(subscriber_.On("e2e/availability")), (std::vector<QByteArray>{"online", "offline"}));
    EXPECT_TRUE(gateway.Err().contains("MQTT: device 2 missed 2 polls in a row: offline")) << gateway.Err().toStdString();
    EXPECT_TRUE(gateway.Err().contains("device 2:\n  polls ")) << gateway.Err().toStdString();

    // Home Assistant: each device, available while it and the gateway are.
    ASSERT_TRUE(discovery.WaitFor([](const auto& m) { return m.size() >= 6; }, 10s));
    for (int device = 1; device <= 3; ++device) {
        const auto configs = discovery.On(QStringLiteral("homeassistant/sensor/e2e_%1/temperature/config").arg(device).toStdString());
        ASSERT_EQ(configs.size(), 1u) << device;
        const QJsonObject config = Json(configs.front().payload);
        EXPECT_EQ(config.value("state_topic").toString(), QStringLiteral("e2e/%1/state").arg(device));
        EXPECT_EQ(config.value("availability_mode").toString(), "all");
        const QJsonArray availability = config.value("availability").toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0].toObject().value("topic").toString(), QStringLiteral("e2e/%1/availability").arg(device));
        EXPECT_EQ(availability[1].toObject().value("topic").toString(), "e2e/availability");
    }
}

}  // namespace
}  // namespace qh::cli
