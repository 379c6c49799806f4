// The JSON API's documents (the page relies on their field names) and the
// Prometheus text, checked by promtool where it is installed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "http/metrics_text.h"
#include "http/number_text.h"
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
    EXPECT_EQ(LineJson(run.line), "{\"port\":\"COM3\",\"rounds\":1,\"late_rounds\":0,\"reconnects\":0,\"up\":true,\"mqtt_queue\":0}");
    const std::string all = RunJson(run, kPollMs);
    EXPECT_EQ(all.rfind("{\"line\":{\"port\":\"COM3\"", 0), 0u) << all;
    EXPECT_NE(all.find(",\"devices\":[{\"address\":1,"), std::string::npos) << all;
    EXPECT_NE(all.find("},{\"address\":5,"), std::string::npos) << all;

    LineView noMqtt;
    EXPECT_NE(LineJson(noMqtt).find("\"mqtt_queue\":null"), std::string::npos);
    EXPECT_NE(LineJson(noMqtt).find("\"up\":false"), std::string::npos) << "down before the first round";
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

// The text as it was first written, sample by sample with strings of their
// own, kept to hold the listener's faster rendering to every byte of it.
namespace plain {

class Writer {
public:
    void Family(std::string_view name, std::string_view type, std::string_view help) {
        text_.append("# HELP ").append(name).append(1, ' ').append(help).append("\n# TYPE ");
        text_.append(name).append(1, ' ').append(type).append(1, '\n');
    }
    void Sample(std::string_view name, std::string_view labels, const std::string& value) {
        text_.append(name);
        if (!labels.empty()) text_.append(1, '{').append(labels).append(1, '}');
        text_.append(1, ' ').append(value).append(1, '\n');
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

std::string DeviceLabels(const DeviceView& device) {
    return "address=\"" + std::to_string(device.address) + "\",name=\"" + LabelValue(device.name) + '"';
}

// A gauge per device for those that have a value.
template <class ValueOf>
void PerDevice(Writer& out, const RunView& run, std::string_view name, std::string_view help, ValueOf valueOf) {
    out.Family(name, "gauge", help);
    for (const DeviceView& device : run.devices)
        if (const std::optional<double> value = valueOf(device)) out.Sample(name, DeviceLabels(device), NumberText(*value));
}

void Optional(Writer& out, std::string_view name, std::string_view type, std::string_view help,
              const std::optional<std::int64_t>& value) {
    if (!value) return;  // the run has no such output
    out.Family(name, type, help);
    out.Sample(name, {}, std::to_string(*value));
}

}  // namespace plain

std::string PlainMetricsText(const RunView& run, const ProcessFacts& process, std::int64_t nowMs) {
    plain::Writer out;
    plain::PerDevice(out, run, "qh7421d_temperature_celsius", "The device's last temperature reading.",
              [](const DeviceView& d) { return d.temperature; });
    // Prometheus' base unit for a percentage is a ratio from 0 to 1, so the
    // read-out's 45.00 % is 0.45 here. A reading has two decimals: counted in
    // hundredths first, 47.91 % is 0.4791, not 0.47909999999999997.
    plain::PerDevice(out, run, "qh7421d_humidity_ratio", "The device's last relative humidity reading, from 0 to 1.",
              [](const DeviceView& d) {
                  return d.humidity ? std::optional<double>(std::round(*d.humidity * 100.0) / 10000.0) : std::nullopt;
              });
    plain::PerDevice(out, run, "qh7421d_reading_age_seconds", "Seconds since the device's last reading was asked for.",
              [nowMs](const DeviceView& d) {
                  return d.readingMs ? std::optional<double>(static_cast<double>(nowMs - *d.readingMs) / 1000.0) : std::nullopt;
              });
    plain::PerDevice(out, run, "qh7421d_up", "1 while the device answers, 0 once it missed its polls in a row (as MQTT's availability).",
              [](const DeviceView& d) { return std::optional<double>(d.available ? 1 : 0); });

    out.Family("qh7421d_polls_total", "counter", "Polls of the device by how they ended.");
    for (const DeviceView& device : run.devices) {
        const std::string labels = plain::DeviceLabels(device);
        for (std::size_t outcome = 0; outcome < device.polls.size(); ++outcome)
            out.Sample("qh7421d_polls_total",
                       labels + ",outcome=\"" + std::string(OutcomeName(static_cast<ReplyOutcome>(outcome))) + '"',
                       std::to_string(device.polls[outcome]));
    }

    out.Family("qh7421d_round_trip_seconds", "histogram", "Time from the request to the device's whole reply.");
    for (const DeviceView& device : run.devices) {
        const std::string labels = plain::DeviceLabels(device);
        std::int64_t cumulative = 0;
        for (std::size_t i = 0; i < kRoundTripBounds.size(); ++i) {
            cumulative += device.roundTrip.buckets[i];
            out.Sample("qh7421d_round_trip_seconds_bucket", labels + ",le=\"" + NumberText(kRoundTripBounds[i]) + '"',
                       std::to_string(cumulative));
        }
        out.Sample("qh7421d_round_trip_seconds_bucket", labels + ",le=\"+Inf\"", std::to_string(device.roundTrip.count));
        out.Sample("qh7421d_round_trip_seconds_sum", labels, NumberText(device.roundTrip.sumSeconds));
        out.Sample("qh7421d_round_trip_seconds_count", labels, std::to_string(device.roundTrip.count));
    }

    const std::string port = "port=\"" + LabelValue(run.line.port) + '"';
    out.Family("qh7421d_rounds_total", "counter", "Rounds of every device on the line.");
    out.Sample("qh7421d_rounds_total", port, std::to_string(run.line.rounds));
    out.Family("qh7421d_late_rounds_total", "counter", "Rounds that started late because the one before ran over the interval.");
    out.Sample("qh7421d_late_rounds_total", port, std::to_string(run.line.lateRounds));
    out.Family("qh7421d_reconnects_total", "counter", "Times a network line was connected again after a break.");
    out.Sample("qh7421d_reconnects_total", port, std::to_string(run.line.reconnects));
    out.Family("qh7421d_line_up", "gauge", "1 while the line is open and some device replied in the latest round, else 0.");
    out.Sample("qh7421d_line_up", port, run.line.up ? "1" : "0");

    const OutputFigures& outputs = run.line.outputs;
    plain::Optional(out, "qh7421d_mqtt_queue_messages", "gauge", "Readings not yet acknowledged by the MQTT broker.", outputs.mqttQueue);
    plain::Optional(out, "qh7421d_mqtt_lost_total", "counter", "Times the MQTT broker was lost.", outputs.mqttLost);
    plain::Optional(out, "qh7421d_mqtt_dropped_total", "counter", "Readings dropped from the full MQTT queue.", outputs.mqttDropped);
    plain::Optional(out, "qh7421d_csv_write_failures_total", "counter", "Rows the CSV log could not write.", outputs.csvWriteFailures);

    out.Family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
    out.Sample("process_start_time_seconds", {}, NumberText(RoundedTo(process.startTimeSeconds, 3)));
    out.Family("qh7421d_build_info", "gauge", "The program's version and the git commit it was built from; always 1.");
    out.Sample("qh7421d_build_info",
               "version=\"" + LabelValue(process.version) + "\",revision=\"" + LabelValue(process.revision) + '"', "1");

    // As Prometheus names its own; before any reload, the start counts as one.
    out.Family("qh7421d_config_last_reload_successful", "gauge", "Whether the last reload of the configuration was taken.");
    out.Sample("qh7421d_config_last_reload_successful", {}, run.reload.lastSuccessful ? "1" : "0");
    out.Family("qh7421d_config_last_reload_success_timestamp_seconds", "gauge",
               "Time of the last reload of the configuration that was taken, or of the start.");
    const double lastSuccess = run.reload.lastSuccessMs ? static_cast<double>(*run.reload.lastSuccessMs) / 1000.0
                                                        : process.startTimeSeconds;
    out.Sample("qh7421d_config_last_reload_success_timestamp_seconds", {}, NumberText(RoundedTo(lastSuccess, 3)));
    return out.Take();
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
    EXPECT_EQ(Line(text, "qh7421d_build_info"), "qh7421d_build_info{version=\"1.0\",revision=\"" + std::string(BuildRevision()) + "\"} 1")
        << "the build's own commit unless told";
    EXPECT_NE(text.find("# TYPE qh7421d_round_trip_seconds histogram\n"), std::string::npos);
    EXPECT_NE(text.find("# TYPE qh7421d_polls_total counter\n"), std::string::npos);

    RunView withoutOutputs = TwoDevices();
    withoutOutputs.line.outputs = {};
    EXPECT_EQ(MetricsText(withoutOutputs, {}, 0).find("mqtt"), std::string::npos) << "no MQTT, no MQTT families";
}

TEST(MetricsText, TheLineUpTheReloadsAndTheBuild) {
    RunView run = TwoDevices();
    const ProcessFacts process{1766040000.5, "1.0", "0123456789abcdef0123456789abcdef01234567"};
    std::string text = MetricsText(run, process, kPollMs);
    EXPECT_EQ(Line(text, "qh7421d_line_up"), "qh7421d_line_up{port=\"COM3\"} 1");
    EXPECT_NE(text.find("# TYPE qh7421d_line_up gauge\n"), std::string::npos);
    EXPECT_EQ(Line(text, "qh7421d_build_info"),
              "qh7421d_build_info{version=\"1.0\",revision=\"0123456789abcdef0123456789abcdef01234567\"} 1");
    EXPECT_EQ(Line(text, "qh7421d_config_last_reload_successful "), "qh7421d_config_last_reload_successful 1")
        << "before any reload";
    EXPECT_EQ(Line(text, "qh7421d_config_last_reload_success_timestamp_seconds "),
              "qh7421d_config_last_reload_success_timestamp_seconds 1766040000.5")
        << "the start, before any reload";
    EXPECT_NE(text.find("# TYPE qh7421d_config_last_reload_successful gauge\n"), std::string::npos);
    EXPECT_NE(text.find("# TYPE qh7421d_config_last_reload_success_timestamp_seconds gauge\n"), std::string::npos);

    run.line.up = false;
    run.reload = {false, 1766040100250};
    text = MetricsText(run, process, kPollMs);
    EXPECT_EQ(Line(text, "qh7421d_line_up"), "qh7421d_line_up{port=\"COM3\"} 0");
    EXPECT_EQ(Line(text, "qh7421d_config_last_reload_successful "), "qh7421d_config_last_reload_successful 0");
    EXPECT_EQ(Line(text, "qh7421d_config_last_reload_success_timestamp_seconds "),
              "qh7421d_config_last_reload_success_timestamp_seconds 1766040100.25");

    EXPECT_TRUE(BuildRevision() == "unknown" ||
                (BuildRevision().size() == 40 &&
                 BuildRevision().find_first_not_of("0123456789abcdef") == std::string_view::npos))
        << BuildRevision();
}

TEST(NumberText, ItsCharactersAreTheSameWithoutAString) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.01, -0.01, 0.001, 0.0099, 0.015, 0.1 + 0.2, 1.0 / 3.0, 21.37, -40.0,
                                  0.4791, 47.91 / 100.0, 999999999.5, 999999999.9999, 1e9 + 0.5, 123456.7891, 0.00005, 5e-324,
                                  1e300, 9007199254740993.0, 12345678901234567890.0, 2.5e-5, 0.12345, 1766040000.123,
                                  std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int n = -300'000; n <= 300'000; n += 7) {
        for (const double scale : {10.0, 100.0, 1000.0, 10000.0, 100000.0}) values.push_back(n / scale);
        values.push_back(n * 0.001);  // a product, not the decimal's nearest double
        values.push_back(std::round(n * 0.37 * 100.0) / 10000.0);
    }
    std::uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20'000; ++i) {  // any double at all
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(static_cast<double>(bits % 100'000'000'000u) / 1e5);
    }
    for (const double value : values) ASSERT_EQ(NumberCharsOf(value).View(), NumberText(value)) << std::hexfloat << value;
}

// A bus of `count` with every kind of figure: names to escape or none,
// devices never read, every outcome, round trips in every bucket and above
// the last, counts past 2^31, outputs or none.
RunView Bus(int count, bool outputs) {
    std::vector<RunDevice> devices;
    for (int address = 1; address <= count; ++address)
        devices.push_back({address, address % 4 == 0 ? "" : "Room \"" + std::to_string(address) + "\"\\\n\xc2\xb0"});
    RunState state("tcp://gw\"1\":4001", devices);
    for (int round = 0; round < 12; ++round) {
        for (int address = 1; address <= count; ++address) {
            if (address % 6 == 5) continue;  // never polled
            PolledReading reading;
            reading.timeMs = kPollMs + round * 1000 + address;
            reading.device = address;
            reading.outcome = static_cast<ReplyOutcome>((round + address) % kOutcomeCount);
            if (reading.outcome == ReplyOutcome::Answered) {
                reading.temperature = -40.0 + address * 0.37 + round * 0.01;
                reading.humidity = address % 3 ? std::optional<double>(47.91 + round) : std::nullopt;
            }
            if (reading.outcome != ReplyOutcome::Timeout) reading.roundTripMs = 0.3 * (1 << (round % 12)) + address / 7.0;
            reading.roundLate = address == 1 && round % 5 == 0;
            state.Record(reading);
        }
        state.RoundEnded(outputs ? OutputFigures{3, 2'147'483'650LL, 1, 0} : OutputFigures{});
    }
    state.CountReconnect();
    RunView run = state.View();
    if (count > 2) run.devices[2].polls[0] = 9'007'199'254'740'993LL;
    return run;
}

// The lines where two texts part (a whole bus's text is too long to show).
std::string FirstDifference(const std::string& text, const std::string& expected) {
    const std::size_t at = static_cast<std::size_t>(std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin());
    const auto lineAt = [at](const std::string& s) {
        const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return s.substr(from, s.find('\n', from) - from);
    };
    return "got      " + lineAt(text) + "\nexpected " + lineAt(expected);
}

TEST(MetricsText, EveryByteAsTheSampleBySampleRendering) {
    const ProcessFacts process{1766040000.123, "1.0\"rc\"", "0123456789abcdef0123456789abcdef01234567"};
    for (const int count : {0, 1, 2, 5, 32, 247}) {
        for (const bool outputs : {false, true}) {
            RunView run = Bus(count, outputs);
            if (count == 5) run.reload = {false, 1766040100250};
            for (const std::int64_t nowMs : {kPollMs, kPollMs + 15'001, kPollMs - 3'000}) {
                const std::string text = MetricsText(run, process, nowMs);
                const std::string plain = PlainMetricsText(run, process, nowMs);
                EXPECT_TRUE(text == plain) << count << " devices, outputs " << outputs << ":\n" << FirstDifference(text, plain);
                if (count > 0) {
                    EXPECT_NE(text.find("qh7421d_reading_age_seconds{"), std::string::npos) << count;
                }
            }
        }
    }
}

TEST(MetricsText, PromtoolFindsNothingToSay) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty()) GTEST_SKIP() << "promtool is not installed (Debian's prometheus)";
    RunView reloaded = TwoDevices();
    reloaded.reload = {false, 1766040100250};
    for (const RunView& run : {TwoDevices(), RunView{}, reloaded}) {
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
