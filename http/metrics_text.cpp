#include "http/metrics_text.h"

#include <cmath>

#include "http/number_text.h"

namespace qh {

namespace {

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

}  // namespace

std::string LabelValue(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    return escaped;
}

std::string MetricsText(const RunView& run, const ProcessFacts& process, std::int64_t nowMs) {
    Writer out;
    PerDevice(out, run, "qh7421d_temperature_celsius", "The device's last temperature reading.",
              [](const DeviceView& d) { return d.temperature; });
    // Prometheus' base unit for a percentage is a ratio from 0 to 1, so the
    // read-out's 45.00 % is 0.45 here. A reading has two decimals: counted in
    // hundredths first, 47.91 % is 0.4791, not 0.47909999999999997.
    PerDevice(out, run, "qh7421d_humidity_ratio", "The device's last relative humidity reading, from 0 to 1.",
              [](const DeviceView& d) {
                  return d.humidity ? std::optional<double>(std::round(*d.humidity * 100.0) / 10000.0) : std::nullopt;
              });
    PerDevice(out, run, "qh7421d_reading_age_seconds", "Seconds since the device's last reading was asked for.",
              [nowMs](const DeviceView& d) {
                  return d.readingMs ? std::optional<double>(static_cast<double>(nowMs - *d.readingMs) / 1000.0) : std::nullopt;
              });
    PerDevice(out, run, "qh7421d_up", "1 while the device answers, 0 once it missed its polls in a row (as MQTT's availability).",
              [](const DeviceView& d) { return std::optional<double>(d.available ? 1 : 0); });

    out.Family("qh7421d_polls_total", "counter", "Polls of the device by how they ended.");
    for (const DeviceView& device : run.devices) {
        const std::string labels = DeviceLabels(device);
        for (std::size_t outcome = 0; outcome < device.polls.size(); ++outcome)
            out.Sample("qh7421d_polls_total",
                       labels + ",outcome=\"" + std::string(OutcomeName(static_cast<ReplyOutcome>(outcome))) + '"',
                       std::to_string(device.polls[outcome]));
    }

    out.Family("qh7421d_round_trip_seconds", "histogram", "Time from the request to the device's whole reply.");
    for (const DeviceView& device : run.devices) {
        const std::string labels = DeviceLabels(device);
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

    const OutputFigures& outputs = run.line.outputs;
    Optional(out, "qh7421d_mqtt_queue_messages", "gauge", "Readings not yet acknowledged by the MQTT broker.", outputs.mqttQueue);
    Optional(out, "qh7421d_mqtt_lost_total", "counter", "Times the MQTT broker was lost.", outputs.mqttLost);
    Optional(out, "qh7421d_mqtt_dropped_total", "counter", "Readings dropped from the full MQTT queue.", outputs.mqttDropped);
    Optional(out, "qh7421d_csv_write_failures_total", "counter", "Rows the CSV log could not write.", outputs.csvWriteFailures);

    out.Family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
    out.Sample("process_start_time_seconds", {}, NumberText(RoundedTo(process.startTimeSeconds, 3)));
    out.Family("qh7421d_build_info", "gauge", "The program's version; always 1.");
    out.Sample("qh7421d_build_info", "version=\"" + LabelValue(process.version) + '"', "1");
    return out.Take();
}

}  // namespace qh
