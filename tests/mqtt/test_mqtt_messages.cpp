// What the gateway publishes: topics, one reading as JSON, Home Assistant's
// discovery configuration.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/json_text.h"
#include "mqtt/mqtt_messages.h"

namespace qh {
namespace {

// The checks are expectations, not assertions, so a payload that is broken or holds an array still
// returns, as an empty object, and the caller's own field checks then fail as well.
QJsonObject Parse(const QByteArray& payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// The complete reading that other tests start from and alter in one respect. Its registers are the
// texts times 100: 2530 beside "25.30" and 4500 beside "45.00".
PollRecord Answered()
{
    PollRecord record;
    // 50 ms has fewer than three digits, so the expected ".050Z" shows that milliseconds are
    // padded with zeros.
    record.timeMs = QDateTime(QDate(2026, 12, 16), QTime(8, 30, 0, 50), Qt::UTC).toMSecsSinceEpoch();
    record.device = 7;
    record.register0 = 2530;
    record.register1 = 4500;
    record.temperature = ReadOut::Of("25.30");
    record.humidity = ReadOut::Of("45.00");
    record.outcome = ReplyOutcome::Answered;
    // Four decimals, so that rounding to three can be seen: 12.3456 is published as 12.346.
    record.roundTripMs = 12.3456;
    return record;
}

// The prefix may have several levels, and its slashes pass through unchanged; the device number
// becomes a level of its own behind it.
TEST(MqttMessages, Topics)
{
    EXPECT_EQ(StateTopic(QStringLiteral("greenhouse/north"), 7), QStringLiteral("greenhouse/north/7/state"));
    EXPECT_EQ(AvailabilityTopic(QStringLiteral("qh7421d"), 249), QStringLiteral("qh7421d/249/availability"));
}

TEST(MqttMessages, AnsweredReadingIsOneCompactObject)
{
    const QByteArray payload = StatePayload(Answered());
    EXPECT_FALSE(payload.contains('\n'));
    const QJsonObject object = Parse(payload);
    EXPECT_EQ(object.value("time").toString(), QStringLiteral("2026-12-16T08:30:00.050Z"));
    EXPECT_EQ(object.value("device").toInt(), 7);
    EXPECT_DOUBLE_EQ(object.value("temperature").toDouble(), 25.30);
    EXPECT_DOUBLE_EQ(object.value("humidity").toDouble(), 45.00);
    EXPECT_EQ(object.value("registers").toArray(), (QJsonArray{2530, 4500}));
    EXPECT_EQ(object.value("outcome").toString(), QStringLiteral("answered"));
    EXPECT_DOUBLE_EQ(object.value("round_trip_ms").toDouble(), 12.346);
    // Looking fields up by name would not notice an extra one, so the count pins the set to the
    // seven read above.
    EXPECT_EQ(object.size(), 7);
}

// Each case damages a fresh full reading. A value that is gone or unusable becomes null under its
// usual key, while an absent register makes the list shorter instead of leaving a null in it.
TEST(MqttMessages, MissingPartsBecomeNullOrShorterLists)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer; they change the record
        // in place.
        void (*change)(PollRecord&);
        std::vector<const char*> nullFields;
        int registers;
    };
    // The timeout case rebuilds the record from its own time and device, leaving the readings and
    // registers empty. In the last case the text "0" would parse as a number, yet the flag passed
    // with it makes the humidity null, while the raw 65535 still counts as a register.
    const Case cases[] = {
        {"timeout", [](PollRecord& r) { r = PollRecord{r.timeMs, r.device, {}, {}, {}, {}, ReplyOutcome::Timeout, {}, {}}; },
         {"temperature", "humidity", "round_trip_ms"}, 0},
        {"no round trip", [](PollRecord& r) { r.roundTripMs.reset(); }, {"round_trip_ms"}, 2},
        {"one register", [](PollRecord& r) { r.register1.reset(); r.humidity = {}; }, {"humidity"}, 1},
        {"text not a number", [](PollRecord& r) { r.temperature = ReadOut::Of("n/a"); }, {"temperature"}, 2},
        {"blank text", [](PollRecord& r) { r.humidity = ReadOut::Of("  "); }, {"humidity"}, 2},
        {"invalid register", [](PollRecord& r) { r.register1 = 65535; r.humidity = ReadOut::Of("0", true); },
         {"humidity"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PollRecord record = Answered();
        c.change(record);
        const QJsonObject object = Parse(StatePayload(record));
        // A key that is absent gives an undefined value, for which isNull() is false, so this
        // demands that the field is present and holds null.
        for (const char* field : c.nullFields)
            EXPECT_TRUE(object.value(QLatin1String(field)).isNull()) << field;
        EXPECT_EQ(object.value("registers").toArray().size(), c.registers);
        // Still seven fields: subscribers can rely on the same keys whatever the poll brought.
        EXPECT_EQ(object.size(), 7);
    }
}

// A reading as QJsonDocument writes it: what subscribers have always got.
QByteArray AsQtWritesIt(const QByteArray& payload)
{
    // QJsonObject keeps its keys sorted, so comparing with this text pins the order of the fields
    // as well as the form of the numbers and the spacing.
    return QJsonDocument(Parse(payload)).toJson(QJsonDocument::Compact);
}

// The expected bytes are made from the payload itself, so this test covers the form only; a wrong
// value would come back unchanged. The values are checked by the tests that read single fields.
TEST(MqttMessages, AReadingIsWrittenByteForByteAsQtsJsonWriterWritesIt)
{
    // The cases aim at number forms where two writers could differ: whole numbers, minus zero, and
    // values that rounding changes. At three decimals 0.0004 becomes 0 and 599999.9996 becomes
    // 600000.
    const std::pair<const char*, void (*)(PollRecord&)> cases[] = {
        {"answered", [](PollRecord&) {}},
        {"timeout", [](PollRecord& r) { r = PollRecord{r.timeMs, r.device, {}, {}, {}, {}, ReplyOutcome::Timeout, {}, {}}; }},
        {"whole numbers", [](PollRecord& r) { r.temperature = ReadOut::Of("25.00"); r.roundTripMs = 9.0; }},
        {"negative", [](PollRecord& r) { r.temperature = ReadOut::Of("-3.20"); r.register0 = 20032; }},
        {"negative zero", [](PollRecord& r) { r.temperature = ReadOut::Of("-0.00"); }},
        {"invalid register", [](PollRecord& r) { r.register1 = 65535; r.humidity = ReadOut::Of("0", true); }},
        {"one register", [](PollRecord& r) { r.register1.reset(); r.humidity = {}; }},
        {"tiny and huge round trips", [](PollRecord& r) { r.roundTripMs = 0.0004; r.device = 255; }},
        {"long round trip", [](PollRecord& r) { r.roundTripMs = 599999.9996; }},
        {"whole negative and large", [](PollRecord& r) { r.temperature = ReadOut::Of("-40.00"); r.humidity = ReadOut::Of("100.00"); r.roundTripMs = 123456789.0; }},
        {"every lost outcome", [](PollRecord& r) { r = PollRecord{r.timeMs, r.device, {}, {}, {}, {}, ReplyOutcome::PortError, {}, {}}; }},
        {"exception with its round trip", [](PollRecord& r) { r = PollRecord{r.timeMs, r.device, {}, {}, {}, {}, ReplyOutcome::Exception, 7.5, {}}; }},
        {"a millisecond past midnight", [](PollRecord& r) { r.timeMs = QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 1), Qt::UTC).toMSecsSinceEpoch(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        PollRecord record = Answered();
        change(record);
        const QByteArray payload = StatePayload(record);
        // Compared as std::string, which gtest prints as readable text when the two differ.
        EXPECT_EQ(payload.toStdString(), AsQtWritesIt(payload).toStdString());
    }
}

// Every output writes numbers with the one JSON writer; MQTT's subscribers
// have always had Qt's bytes, so it must write them for any double.
TEST(MqttMessages, TheJsonNumberWriterWritesWhatQtsWriterWrites)
{
    // The fixed seed gives the same values on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    // 61 exponents with 400 values each make 24400 numbers, from about 1e-30 up to nearly 1e31,
    // enough to pass through both plain and exponent notation.
    for (int exponent = -30; exponent <= 30; ++exponent) {
        for (int i = 0; i < 400; ++i) {
            // Few and many significant digits alike.
            const int digits = i % 17 + 1;
            // Keeps the chosen number of significant digits. With 3 digits, 4.56789 is scaled to
            // 456.789, rounded to 457 and divided back to 4.57.
            const double rounded = std::round(mantissa(random) * std::pow(10.0, digits - 1)) / std::pow(10.0, digits - 1);
            // Odd rounds are negative. Multiplying by the power of ten can add a binary rounding
            // error, so some values need more digits than were chosen.
            const double value = (i % 2 ? -1 : 1) * rounded * std::pow(10.0, exponent);
            // A JSON document needs an array or object at the top, so the number is wrapped in an
            // array and the brackets are added to the other side below.
            const QByteArray qt = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            // An assertion, so the first mismatch ends the test instead of reporting thousands of
            // them.
            ASSERT_EQ("[" + JsonNumber(value) + "]", qt.toStdString()) << value;
        }
    }
}

TEST(MqttMessages, NegativeReadingsAndTheTimeInUtcAreWrittenAsTheyAre)
{
    PollRecord record = Answered();
    record.temperature = ReadOut::Of("-3.20");
    // The register goes out as the raw unsigned number, so it stays 20032 while the temperature
    // beside it is negative.
    record.register0 = 20032;
    // 09:30 at one hour ahead of UTC is the same instant as 08:30 UTC, which is what the payload
    // must show.
    record.timeMs = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0, 5), QTimeZone(3600)).toMSecsSinceEpoch();  // UTC+1
    const QJsonObject object = Parse(StatePayload(record));
    EXPECT_DOUBLE_EQ(object.value("temperature").toDouble(), -3.2);
    EXPECT_EQ(object.value("registers").toArray().first().toInt(), 20032);
    EXPECT_EQ(object.value("time").toString(), QStringLiteral("2026-12-16T08:30:00.005Z"));
}

// The prefix is used in two ways. In the discovery topic and the ids, the space and slash of
// "green house/n" become underscores and the device number is appended, giving green_house_n_3;
// the state and availability topics keep the prefix as given.
TEST(MqttMessages, DiscoveryDescribesBothSensorsWithAvailability)
{
    const auto messages = DiscoveryMessages(QStringLiteral("homeassistant"), QStringLiteral("green house/n"), 3);
    // Must stop the test on failure, because the loop below indexes the two expected rows by the
    // number of messages. The order matters too: temperature first, then humidity.
    ASSERT_EQ(messages.size(), 2u);
    struct Expected {
        const char* topic;
        const char* unit;
        const char* deviceClass;
        const char* field;
    };
    const Expected expected[] = {
        {"homeassistant/sensor/green_house_n_3/temperature/config", "°C", "temperature", "temperature"},
        {"homeassistant/sensor/green_house_n_3/humidity/config", "%", "humidity", "humidity"},
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(expected[i].topic);
        EXPECT_EQ(messages[i].topic, QString::fromUtf8(expected[i].topic));
        EXPECT_TRUE(messages[i].retain);
        const QJsonObject config = Parse(messages[i].payload);
        // The degree sign takes two bytes in UTF-8, so the unit is decoded as such; read as
        // Latin-1 it would turn into two characters.
        EXPECT_EQ(config.value("unit_of_measurement").toString(), QString::fromUtf8(expected[i].unit));
        EXPECT_EQ(config.value("device_class").toString(), QLatin1String(expected[i].deviceClass));
        EXPECT_EQ(config.value("state_class").toString(), QStringLiteral("measurement"));
        EXPECT_EQ(config.value("state_topic").toString(), QStringLiteral("green house/n/3/state"));
        EXPECT_EQ(config.value("value_template").toString(),
                  QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(expected[i].field)));
        EXPECT_EQ(config.value("availability_topic").toString(), QStringLiteral("green house/n/3/availability"));
        EXPECT_EQ(config.value("payload_available").toString(), QStringLiteral("online"));
        EXPECT_EQ(config.value("payload_not_available").toString(), QStringLiteral("offline"));
        EXPECT_EQ(config.value("unique_id").toString(),
                  QStringLiteral("green_house_n_3_%1").arg(QLatin1String(expected[i].field)));
        // Both configurations carry the same identifier, by which Home Assistant groups the two
        // sensors under one device; the unique_id above differs by field.
        EXPECT_EQ(config.value("device").toObject().value("identifiers").toArray(),
                  QJsonArray{QStringLiteral("green_house_n_3")});
    }
}

// The field names are taken out of the templates instead of being listed here, so renaming a field
// on one side only makes this fail.
TEST(MqttMessages, DiscoveryFieldsNameWhatTheStateCarries)
{
    // The templates read fields that every state message has.
    const QJsonObject state = Parse(StatePayload(Answered()));
    for (const MqttMessage& message : DiscoveryMessages("homeassistant", "p", 1)) {
        const QString tmpl = Parse(message.payload).value("value_template").toString();
        // From "{{ value_json.temperature }}" the first cut leaves "temperature }}", what follows
        // the dot, and the second keeps the part before the space, "temperature".
        const QString field = tmpl.section(QLatin1Char('.'), 1).section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(state.contains(field)) << field.toStdString();
    }
}

}  // namespace
}  // namespace qh
