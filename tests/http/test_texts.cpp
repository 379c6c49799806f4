// The JSON API's documents (the page relies on their field names) and the
// Prometheus text, checked by promtool where it is installed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "http/metrics_text.h"
#include "http/run_json.h"

namespace qh {
namespace {

constexpr std::int64_t kPollMs = 1'766'040'001'250;  // 2025-12-18T06:40:01.250Z

RunView TwoDevices() {
    RunState state("COM3", {{1, "Cold \"room\"\\\n2"}, {5, ""}});
    PolledReading reading;
    reading.timeMs = kPollMs;
    reading.device = 1;
    reading.outcome = ReplyOutcome::Answered;
    reading.temperature = 21.5;
    reading.humidity = 40.25;
    reading.roundTripMs = 12.3;
    for (int i = 0; i < 10; ++i) state.Record(reading);
    reading.outcome = ReplyOutcome::Timeout;
    reading.temperature.reset();
    reading.humidity.reset();
    reading.roundTripMs.reset();
    state.Record(reading);
    state.RoundEnded({0, 2, 1, 0});
    return state.View();
}

TEST(RunJson, DevicesAndLineHaveTheFieldsThePageReads) {
    const RunView run = TwoDevices();
    EXPECT_EQ(DeviceJson(run.devices[0], kPollMs + 800),
              "{\"address\":1,\"name\":\"Cold \\\"room\\\"\\\\\\n2\",\"time\":\"2025-12-18T06:40:01.250Z\","
              "\"time_ms\":1766040001250,\"outcome\":\"timeout\",\"available\":true,\"temperature\":21.5,"
              "\"humidity\":40.25,\"reading_time_ms\":" + std::to_string(kPollMs) + ",\"age_seconds\":0.8,\"round_trip_ms\":null,\"polls\":{\"answered\":10,\"timeout\":1}}");
    EXPECT_EQ(DeviceJson(run.devices[1], kPollMs),
              "{\"address\":5,\"name\":null,\"time\":null,\"time_ms\":null,\"outcome\":null,\"available\":true,"
              "\"temperature\":null,\"humidity\":null,\"reading_time_ms\":null,\"age_seconds\":null,\"round_trip_ms\":null,\"polls\":{}}");
    EXPECT_EQ(LineJson(run.line), "{\"port\":\"COM3\",\"rounds\":1,\"late_rounds\":0,\"reconnects\":0,\"mqtt_queue\":0}");
    const std::string all = RunJson(run, kPollMs);
    EXPECT_EQ(all.rfind("{\"line\":{\"port\":\"COM3\"", 0), 0u) << all;
    EXPECT_NE(all.find(",\"devices\":[{\"address\":1,"), std::string::npos) << all;
    EXPECT_NE(all.find("},{\"address\":5,"), std::string::npos) << all;

    LineView noMqtt;
    EXPECT_NE(LineJson(noMqtt).find("\"mqtt_queue\":null"), std::string::npos);
}

TEST(RunJson, TheTrendIsTimeAndBothValuesOrNull) {
    EXPECT_EQ(TrendJson(1, {{1000, 21.5, 40.0}, {11000, std::nullopt, std::nullopt}, {21000, -0.0, 100.0}}),
              "{\"address\":1,\"points\":[[1000,21.5,40],[11000,null,null],[21000,0,100]]}");
    EXPECT_EQ(TrendJson(7, {}), "{\"address\":7,\"points\":[]}");
}

std::string Line(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(MetricsText, TheHumidityRatioIsTheReadingsHundredthsExactly) {
    const std::pair<double, const char*> cases[] = {{47.91, "0.4791"}, {40.25, "0.4025"}, {100.0, "1"}, {5.5, "0.055"}};
    for (const auto& [percent, ratio] : cases) {
        RunView run = TwoDevices();
        run.devices[0].humidity = percent;
        const std::string line = Line(MetricsText(run, {1766040000.5, "1.0"}, kPollMs), "qh7421d_humidity_ratio{");
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), ratio) << percent;
    }
}

TEST(MetricsText, FamiliesSamplesAndEscapedLabels) {
    const std::string text = MetricsText(TwoDevices(), {1766040000.5, "1.0"}, kPollMs + 2000);
    const std::string labels = "address=\"1\",name=\"Cold \\\"room\\\"\\\\\\n2\"";
    EXPECT_EQ(Line(text, "qh7421d_temperature_celsius{"), "qh7421d_temperature_celsius{" + labels + "} 21.5");
    EXPECT_EQ(Line(text, "qh7421d_humidity_ratio{"), "qh7421d_humidity_ratio{" + labels + "} 0.4025");
    EXPECT_EQ(Line(text, "qh7421d_reading_age_seconds{"), "qh7421d_reading_age_seconds{" + labels + "} 2");
    EXPECT_EQ(Line(text, "qh7421d_up{address=\"5\""), "qh7421d_up{address=\"5\",name=\"\"} 1");
    EXPECT_EQ(text.find("qh7421d_temperature_celsius{address=\"5\""), std::string::npos) << "no reading, no sample";
    EXPECT_EQ(Line(text, "qh7421d_polls_total{" + labels + ",outcome=\"timeout\""),
              "qh7421d_polls_total{" + labels + ",outcome=\"timeout\"} 1");
    EXPECT_EQ(Line(text, "qh7421d_polls_total{address=\"5\",name=\"\",outcome=\"port_error\""),
              "qh7421d_polls_total{address=\"5\",name=\"\",outcome=\"port_error\"} 0")
        << "every outcome from the start, so that rate() sees the first one";
    // Cumulative buckets: 12.3 ms is above 0.01 and within 0.02.
    EXPECT_EQ(Line(text, "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"0.01\""),
              "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"0.01\"} 0");
    EXPECT_EQ(Line(text, "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"0.02\""),
              "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"0.02\"} 10");
    EXPECT_EQ(Line(text, "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"2\""),
              "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"2\"} 10");
    EXPECT_EQ(Line(text, "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"+Inf\""),
              "qh7421d_round_trip_seconds_bucket{" + labels + ",le=\"+Inf\"} 10");
    EXPECT_EQ(Line(text, "qh7421d_round_trip_seconds_count{" + labels), "qh7421d_round_trip_seconds_count{" + labels + "} 10");
    EXPECT_EQ(Line(text, "qh7421d_rounds_total"), "qh7421d_rounds_total{port=\"COM3\"} 1");
    EXPECT_EQ(Line(text, "qh7421d_mqtt_lost_total"), "qh7421d_mqtt_lost_total 2");
    EXPECT_EQ(Line(text, "qh7421d_mqtt_dropped_total"), "qh7421d_mqtt_dropped_total 1");
    EXPECT_EQ(Line(text, "qh7421d_csv_write_failures_total"), "qh7421d_csv_write_failures_total 0");
    EXPECT_EQ(Line(text, "process_start_time_seconds"), "process_start_time_seconds 1766040000.5");
    EXPECT_EQ(Line(text, "qh7421d_build_info"), "qh7421d_build_info{version=\"1.0\"} 1");
    EXPECT_NE(text.find("# TYPE qh7421d_round_trip_seconds histogram\n"), std::string::npos);
    EXPECT_NE(text.find("# TYPE qh7421d_polls_total counter\n"), std::string::npos);

    RunView withoutOutputs = TwoDevices();
    withoutOutputs.line.outputs = {};
    EXPECT_EQ(MetricsText(withoutOutputs, {}, 0).find("mqtt"), std::string::npos) << "no MQTT, no MQTT families";
}

TEST(MetricsText, PromtoolFindsNothingToSay) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool is not installed (Debian's prometheus)";
    for (const RunView& run : {TwoDevices(), RunView{}}) {
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(check.waitForStarted());
        const std::string text = MetricsText(run, {1766040000, "1.0"}, kPollMs);
        check.write(text.data(), static_cast<qint64>(text.size()));
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                       << check.readAllStandardError().toStdString() << text;
        EXPECT_TRUE(check.readAllStandardOutput().trimmed().isEmpty());
        EXPECT_TRUE(check.readAllStandardError().trimmed().isEmpty());
    }
}

}  // namespace
}  // namespace qh
