// The MQTT output against a real Mosquitto broker: readings in order,
// availability, the broker going away and coming back, a full queue,
// refused start-ups, Home Assistant discovery and TLS.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "broker_process.h"
#include "cli/exit_code_help.h"
#include "cli/exit_codes.h"
#include "mqtt/mqtt_sink.h"
#include "subscriber.h"

namespace qh {
namespace {

using mqtt_test::BrokerConfig;
using mqtt_test::BrokerProcess;
using mqtt_test::Received;
using mqtt_test::Subscriber;
using namespace std::chrono_literals;

// Runs the Qt event loop until done() or the time is up; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// Poll k: register 0 carries k, so order and gaps can be read back.
PollRecord Poll(int k)
{
    PollRecord record;
    record.timeMs = 1797400000000LL + 50LL * k;
    record.device = 1;
    record.register0 = static_cast<std::uint16_t>(k);
    record.register1 = 4500;
    record.temperature = ReadOut::Of(QString::number(k / 100.0, 'f', 2).toStdString());
    record.humidity = ReadOut::Of("45.00");
    record.outcome = ReplyOutcome::Answered;
    record.roundTripMs = 11.0;
    return record;
}

// The sink's start as the command line reports it: the exit code, and the message in `error`.
int StartCode(MqttSink& sink, QString& error)
{
    const RunResult started = sink.Start();
    if (started) return kExitOk;
    error = QString::fromStdString(started.error().text);
    return ExitCodeFor(started.error().kind);
}

QJsonObject Json(const QByteArray& payload) { return QJsonDocument::fromJson(payload).object(); }

// The poll numbers in the order the subscriber got them, repeats removed
// (QoS 1 may deliver a message twice around a broker restart).
std::vector<int> PollNumbers(const std::vector<Received>& states)
{
    std::vector<int> numbers;
    for (const Received& message : states) {
        const int k = Json(message.payload).value("registers").toArray().first().toInt(-1);
        if (std::find(numbers.begin(), numbers.end(), k) == numbers.end())
            numbers.push_back(k);
    }
    return numbers;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> numbers;
    for (int k = from; k < to; ++k)
        numbers.push_back(k);
    return numbers;
}

std::vector<QByteArray> Payloads(const std::vector<Received>& messages)
{
    std::vector<QByteArray> payloads;
    for (const Received& message : messages)
        payloads.push_back(message.payload);
    return payloads;
}

class MqttSinkBroker : public testing::Test {
protected:
    MqttSinkSettings Settings(int port) const
    {
        MqttSinkSettings settings;
        settings.url = *ParseMqttUrl(QStringLiteral("mqtt://127.0.0.1:%1/gw").arg(port));
        settings.clientId = QStringLiteral("gateway-under-test");
        settings.connectTimeoutMs = 5000;
        return settings;
    }

    std::unique_ptr<MqttSink> MakeSink(MqttSinkSettings settings)
    {
        return std::make_unique<MqttSink>(std::move(settings), [this](const QString& line) {
            log_ << line;
        });
    }

    // Feeds polls from..to-1, one per interval, from the event loop as a
    // poll run would; at(k) runs before poll k.
    void Feed(MqttSink& sink, int from, int to, int intervalMs, const std::function<void(int)>& at = {})
    {
        int k = from;
        QTimer timer;
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (k >= to)
                return;
            if (at)
                at(k);
            EXPECT_TRUE(sink.Record(Poll(k)));
            ++k;
        });
        timer.start();
        EXPECT_TRUE(RunUntil([&] { return k >= to; }, (to - from) * intervalMs + 30000));
    }

    BrokerProcess broker_;
    Subscriber subscriber_;
    QStringList log_;
};

TEST_F(MqttSinkBroker, ReadingsArriveAsJsonInOrderBetweenOnlineAndOffline)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "gw/#"));
    auto sink = MakeSink(Settings(broker_.Port()));
    QString error;
    ASSERT_EQ(StartCode(*sink, error), kExitOk) << error.toStdString();

    Feed(*sink, 0, 40, 10);
    EXPECT_TRUE(sink->Finish());

    EXPECT_TRUE(RunUntil([&] { return subscriber_.On("gw/1/availability").size() >= 2; }, 10000));
    const auto states = subscriber_.On("gw/1/state");
    EXPECT_EQ(PollNumbers(states), Range(0, 40));
    EXPECT_EQ(states.size(), 40u);  // no repeats without a broker restart
    const QJsonObject first = Json(states.front().payload);
    EXPECT_EQ(first.value("time").toString(), QDateTime::fromMSecsSinceEpoch(Poll(0).timeMs, Qt::UTC).toString(Qt::ISODateWithMs));
    EXPECT_EQ(first.value("outcome").toString(), QStringLiteral("answered"));
    EXPECT_DOUBLE_EQ(Json(states.back().payload).value("temperature").toDouble(), 0.39);

    EXPECT_EQ(Payloads(subscriber_.On("gw/1/availability")), (std::vector<QByteArray>{"online", "offline"}));
    // offline came after the last reading
    EXPECT_GT(subscriber_.On("gw/1/availability").back().arrivedNs, states.back().arrivedNs);
    EXPECT_EQ(sink->Published(), 40u);
    EXPECT_EQ(sink->Dropped(), 0u);
    EXPECT_EQ(sink->Unsent(), 0u);
    // Nothing went wrong, so the summary is all it says.
    EXPECT_EQ(log_, QStringList{QStringLiteral("MQTT: 40 published, 0 queued while the broker was away, "
                                               "0 dropped, 0 unsent")});
}

TEST_F(MqttSinkBroker, BrokerAwayForSecondsLosesNothingAndKeepsTheOrder)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "gw/1/state"));
    auto sink = MakeSink(Settings(broker_.Port()));
    QString error;
    ASSERT_EQ(StartCode(*sink, error), kExitOk) << error.toStdString();

    // Poll 20: the broker stops (saving its sessions); poll 60: it is back.
    Feed(*sink, 0, 80, 50, [&](int k) {
        if (k == 20)
            broker_.Stop();
        if (k == 60) {
            ASSERT_TRUE(broker_.Start());
        }
    });
    EXPECT_GT(sink->QueuedWhileAway(), 0u);
    ASSERT_TRUE(RunUntil([&] { return sink->IsConnected(); }, 30000)) << log_.join('\n').toStdString();
    EXPECT_TRUE(sink->Finish());

    EXPECT_TRUE(RunUntil([&] { return PollNumbers(subscriber_.On("gw/1/state")).size() >= 80; }, 15000));
    EXPECT_EQ(PollNumbers(subscriber_.On("gw/1/state")), Range(0, 80));
    EXPECT_EQ(sink->Published(), 80u);
    EXPECT_EQ(sink->Dropped(), 0u);
    EXPECT_EQ(sink->Unsent(), 0u);
    ASSERT_GE(log_.size(), 2) << log_.join('\n').toStdString();
    EXPECT_TRUE(log_[0].startsWith(QStringLiteral("MQTT: lost the broker at 127.0.0.1:"))) << log_[0].toStdString();
    EXPECT_TRUE(log_[1].contains(QStringLiteral("again"))) << log_[1].toStdString();
}

TEST_F(MqttSinkBroker, FullQueueDropsTheOldestAndSendsTheRest)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "gw/1/state"));
    MqttSinkSettings settings = Settings(broker_.Port());
    settings.queueCapacity = 5;
    auto sink = MakeSink(settings);
    QString error;
    ASSERT_EQ(StartCode(*sink, error), kExitOk) << error.toStdString();

    broker_.Stop();
    ASSERT_TRUE(RunUntil([&] { return !sink->IsConnected(); }, 10000));
    Feed(*sink, 0, 12, 5);
    EXPECT_EQ(sink->Dropped(), 7u);
    EXPECT_EQ(sink->QueuedWhileAway(), 12u);
    EXPECT_EQ(sink->Unsent(), 5u);

    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(RunUntil([&] { return sink->IsConnected(); }, 30000)) << log_.join('\n').toStdString();
    EXPECT_TRUE(sink->Finish());
    EXPECT_TRUE(RunUntil([&] { return PollNumbers(subscriber_.On("gw/1/state")).size() >= 5; }, 15000));
    EXPECT_EQ(PollNumbers(subscriber_.On("gw/1/state")), Range(7, 12));
    EXPECT_EQ(log_.last(), QStringLiteral("MQTT: 5 published, 12 queued while the broker was away, "
                                         "7 dropped, 0 unsent"));
    EXPECT_TRUE(log_.join('\n').contains(QStringLiteral("the queue is full (5 readings)")))
        << log_.join('\n').toStdString();
}

TEST_F(MqttSinkBroker, StartUpTellsUnreachableFromRefusedCredentials)
{
    const QString password = QStringLiteral("correct horse");
    ASSERT_TRUE(broker_.Start(BrokerConfig{QStringLiteral("gw"), password, {}, {}}));
    struct Case {
        const char* name;
        QString url;
        std::optional<QByteArray> password;
        int exitCode;
        const char* errorPart;
    };
    const QString port = QString::number(broker_.Port());
    const QString nobody = QString::number(mqtt_test::FreePort());
    const Case cases[] = {
        {"right password", "mqtt://gw@127.0.0.1:" + port + "/gw", password.toUtf8(), kExitOk, ""},
        {"wrong password", "mqtt://gw@127.0.0.1:" + port + "/gw", QByteArray("wrong horse"), kExitBrokerAuth,
         "refused the credentials of user 'gw'"},
        {"no password", "mqtt://gw@127.0.0.1:" + port + "/gw", std::nullopt, kExitBrokerAuth, "credentials"},
        {"anonymous", "mqtt://127.0.0.1:" + port + "/gw", std::nullopt, kExitBrokerAuth, "credentials"},
        {"nobody listens", "mqtt://127.0.0.1:" + nobody + "/gw", std::nullopt, kExitBroker,
         "cannot reach the MQTT broker at 127.0.0.1:"},
        {"no such host", "mqtt://no-such-host.invalid/gw", std::nullopt, kExitBroker, "no-such-host.invalid:1883"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttSinkSettings settings = Settings(broker_.Port());
        settings.url = *ParseMqttUrl(c.url);
        settings.password = c.password;
        QString error;
        auto sink = MakeSink(settings);
        EXPECT_EQ(StartCode(*sink, error), c.exitCode) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("horse"))) << error.toStdString();
        if (c.exitCode == kExitOk)
            (void)sink->Finish();
    }
    EXPECT_FALSE(log_.join('\n').contains(QStringLiteral("horse")));
}

TEST_F(MqttSinkBroker, HomeAssistantDiscoveryIsRetainedAndWellFormed)
{
    ASSERT_TRUE(broker_.Start());
    MqttSinkSettings settings = Settings(broker_.Port());
    settings.haDiscovery = true;
    auto sink = MakeSink(settings);
    QString error;
    ASSERT_EQ(StartCode(*sink, error), kExitOk) << error.toStdString();
    Feed(*sink, 0, 3, 10);
    (void)sink->Finish();

    // A consumer that comes later still finds the configuration.
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "#", "late-consumer"));
    ASSERT_TRUE(RunUntil([&] { return subscriber_.Messages().size() >= 3; }, 5000));
    const auto temperature = subscriber_.On("homeassistant/sensor/gw_1/temperature/config");
    const auto humidity = subscriber_.On("homeassistant/sensor/gw_1/humidity/config");
    ASSERT_EQ(temperature.size(), 1u);
    ASSERT_EQ(humidity.size(), 1u);
    for (const auto& [message, unit, deviceClass] :
         {std::tuple{temperature[0], "°C", "temperature"}, std::tuple{humidity[0], "%", "humidity"}}) {
        EXPECT_TRUE(message.retained);
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(message.payload, &parseError);
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << message.payload.toStdString();
        const QJsonObject config = document.object();
        EXPECT_EQ(config.value("unit_of_measurement").toString(), QString::fromUtf8(unit));
        EXPECT_EQ(config.value("device_class").toString(), QLatin1String(deviceClass));
        EXPECT_EQ(config.value("state_topic").toString(), QStringLiteral("gw/1/state"));
        EXPECT_EQ(config.value("availability_topic").toString(), QStringLiteral("gw/1/availability"));
    }
    const auto availability = subscriber_.On("gw/1/availability");
    ASSERT_EQ(availability.size(), 1u);
    EXPECT_TRUE(availability[0].retained);
    EXPECT_EQ(availability[0].payload, QByteArray("offline"));
    EXPECT_TRUE(subscriber_.On("gw/1/state").empty());  // readings are not retained
}

// A CA and a server certificate for `names` (127.0.0.1 unless told), made
// with the openssl tool.
bool MakeCertificates(const QString& dir, const QByteArray& names = "IP:127.0.0.1,DNS:localhost")
{
    const auto run = [&](const QStringList& args) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir);
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), args);
        const bool ok = openssl.waitForFinished(30000) && openssl.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ":\n"
                          << openssl.readAll().toStdString();
        return ok;
    };
    QFile extensions(dir + QStringLiteral("/san.cnf"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=" + names + "\n") <= 0)
        return false;
    extensions.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return run(QStringList{"req", "-x509"} + ec +
               QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=test CA"}) &&
           run(QStringList{"req"} + ec +
               QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.pem", "-days", "2", "-extfile", "san.cnf"});
}

TEST_F(MqttSinkBroker, TlsWithTheGivenCaAndRefusedWithoutIt)
{
    QTemporaryDir certificates;
    ASSERT_TRUE(MakeCertificates(certificates.path()));
    ASSERT_TRUE(broker_.Start(BrokerConfig{{}, {}, certificates.filePath("server.pem"),
                                           certificates.filePath("server.key")}));
    struct Case {
        const char* name;
        QString caFile;
        int exitCode;
    };
    const Case cases[] = {
        {"our CA", certificates.filePath("ca.pem"), kExitOk},
        {"system CAs only", QString(), kExitBroker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttSinkSettings settings = Settings(broker_.Port());
        settings.url = *ParseMqttUrl(QStringLiteral("mqtts://127.0.0.1:%1/gw").arg(broker_.Port()));
        settings.caFile = c.caFile;
        QString error;
        auto sink = MakeSink(settings);
        ASSERT_EQ(StartCode(*sink, error), c.exitCode) << error.toStdString();
        if (c.exitCode == kExitOk) {
            Feed(*sink, 0, 5, 10);
            (void)sink->Finish();
            EXPECT_EQ(sink->Published(), 5u);
        }
    }
}

TEST_F(MqttSinkBroker, ACertificateForAnotherHostIsRefusedSayingSo)
{
    QTemporaryDir certificates;
    ASSERT_TRUE(MakeCertificates(certificates.path(), "DNS:broker.elsewhere.example"));
    ASSERT_TRUE(broker_.Start(BrokerConfig{{}, {}, certificates.filePath("server.pem"),
                                           certificates.filePath("server.key")}));
    MqttSinkSettings settings = Settings(broker_.Port());
    settings.url = *ParseMqttUrl(QStringLiteral("mqtts://127.0.0.1:%1/gw").arg(broker_.Port()));
    settings.caFile = certificates.filePath("ca.pem");  // signed by the CA we trust, for another name
    QString error;
    auto sink = MakeSink(settings);
    EXPECT_EQ(StartCode(*sink, error), kExitBroker) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("certificate"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1"))) << error.toStdString();
    EXPECT_EQ(sink->Published(), 0u);
}

}  // namespace
}  // namespace qh

namespace qh {
namespace {

// Poll k of `device`, as Poll(k) for device 1.
PollRecord PollOf(int device, int k)
{
    PollRecord record = Poll(k);
    record.device = device;
    return record;
}

int Count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

// A device's going offline and coming back is said with its name, as the
// run's summary names it.
TEST_F(MqttSinkBroker, AvailabilityMessagesNameTheDeviceAsTheSummaryDoes)
{
    ASSERT_TRUE(broker_.Start());
    MqttSinkSettings settings = Settings(broker_.Port());
    settings.devices = {{5, QStringLiteral("chamber-1")}};
    settings.offlineAfter = 2;
    auto sink = MakeSink(settings);
    ASSERT_TRUE(sink->Start());
    for (int k = 0; k < 3; ++k) {
        PollRecord missed = PollOf(5, k);
        missed.outcome = ReplyOutcome::Timeout;
        ASSERT_TRUE(sink->Record(missed));
    }
    ASSERT_TRUE(sink->Record(PollOf(5, 3)));
    const QString said = log_.join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("MQTT: device chamber-1 (5) missed 2 polls in a row: offline"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("MQTT: device chamber-1 (5) answers again: online"))) << said.toStdString();
    (void)sink->Finish();
}

// A reload that adds, renames and removes devices keeps the connection: the
// broker sees one client all along and the gateway's topic never "offline"
// before the end; the new device's readings and configuration arrive, the
// removed one's configuration is cleared and it is marked offline.
TEST_F(MqttSinkBroker, ADeviceReloadKeepsTheConnection)
{
    ASSERT_TRUE(broker_.Start());
    ASSERT_TRUE(subscriber_.Start(broker_.Port(), "#"));
    MqttSinkSettings settings = Settings(broker_.Port());
    settings.haDiscovery = true;
    settings.devices = {{1, QStringLiteral("chamber")}, {5, {}}, {7, {}}};
    auto sink = MakeSink(settings);
    ASSERT_TRUE(sink->Start());
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(sink->Record(PollOf(7, k)));

    settings.devices = {{1, QStringLiteral("chamber-A")}, {5, {}}, {9, QStringLiteral("cold-store")}};
    sink->Reconfigure(settings);
    for (int k = 3; k < 6; ++k)
        ASSERT_TRUE(sink->Record(PollOf(9, k)));
    const auto arrived = [this] {
        return subscriber_.On("gw/9/state").size() >= 3 &&
               !subscriber_.On("homeassistant/sensor/gw_9/humidity/config").empty() &&
               !subscriber_.On("gw/7/availability").empty() &&
               subscriber_.On("gw/7/state").size() >= 3;
    };
    ASSERT_TRUE(RunUntil(arrived, 10000));
    EXPECT_EQ(sink->Losses(), 0u);
    EXPECT_TRUE(subscriber_.On("gw/availability").size() == 1 &&
                subscriber_.On("gw/availability")[0].payload == "online");
    EXPECT_EQ(Count(broker_.Log(), QStringLiteral("New client connected")), 2);  // the subscriber and the sink

    EXPECT_EQ(Payloads(subscriber_.On("gw/7/availability")).back(), QByteArray("offline"));
    EXPECT_EQ(Payloads(subscriber_.On("gw/9/availability")).back(), QByteArray("online"));
    for (const char* key : {"temperature", "humidity"}) {
        const auto removed = subscriber_.On(std::string("homeassistant/sensor/gw_7/") + key + "/config");
        ASSERT_EQ(removed.size(), 2u) << key;  // published at the start, cleared at the reload
        EXPECT_TRUE(removed[1].payload.isEmpty());
        const auto added = subscriber_.On(std::string("homeassistant/sensor/gw_9/") + key + "/config");
        ASSERT_EQ(added.size(), 1u) << key;
        EXPECT_EQ(Json(added[0].payload).value("device").toObject().value("name").toString(),
                  QStringLiteral("cold-store"));
        const auto renamed = subscriber_.On(std::string("homeassistant/sensor/gw_1/") + key + "/config");
        ASSERT_EQ(renamed.size(), 2u) << key;
        EXPECT_EQ(Json(renamed[1].payload).value("device").toObject().value("name").toString(),
                  QStringLiteral("chamber-A"));
        EXPECT_EQ(subscriber_.On(std::string("homeassistant/sensor/gw_5/") + key + "/config").size(), 1u);
    }
    EXPECT_EQ(PollNumbers(subscriber_.On("gw/9/state")), Range(3, 6));
    ASSERT_TRUE(sink->Finish());
    EXPECT_EQ(sink->Published(), 6u);
}

// A broker changed while the old one is down: every reading kept for the
// old one arrives at the new one, in order and once.
TEST_F(MqttSinkBroker, ABrokerChangeCarriesTheQueuedReadingsOver)
{
    ASSERT_TRUE(broker_.Start());
    BrokerProcess next;
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(subscriber_.Start(next.Port(), "gw/1/state"));
    auto old = MakeSink(Settings(broker_.Port()));
    ASSERT_TRUE(old->Start());
    Feed(*old, 0, 5, 20);
    ASSERT_TRUE(RunUntil([&] { return old->Published() == 5; }, 10000));
    broker_.Stop();
    ASSERT_TRUE(RunUntil([&] { return !old->IsConnected(); }, 10000));
    Feed(*old, 5, 40, 10);  // kept: the broker is away

    std::deque<QueuedReading> unsent = old->Handover();
    EXPECT_EQ(unsent.size(), 35u);
    EXPECT_EQ(old->Unsent(), 0u);
    auto sink = MakeSink(Settings(next.Port()));
    ASSERT_TRUE(sink->Start());
    sink->Adopt(std::move(unsent));
    Feed(*sink, 40, 50, 10);
    ASSERT_TRUE(RunUntil([&] { return subscriber_.On("gw/1/state").size() >= 45; }, 15000));
    ASSERT_TRUE(sink->Finish());
    EXPECT_EQ(sink->Published(), 45u);
    const auto states = subscriber_.On("gw/1/state");
    EXPECT_EQ(states.size(), 45u);  // none twice
    EXPECT_EQ(PollNumbers(states), Range(5, 50));
}

}  // namespace
}  // namespace qh
