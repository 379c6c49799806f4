#include "http/metrics_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "http/number_text.h"

namespace qh {

namespace {

// The text in one buffer reserved for it (a scrape of a whole bus is half a
// megabyte): pieces appended as they are, whole numbers through to_chars,
// each device's labels made once per scrape and not per sample.
class Writer {
public:
    explicit Writer(std::size_t expected) { text_.reserve(expected); }
    void Family(std::string_view name, std::string_view type, std::string_view help) {
        Put("# HELP ").Put(name).Put(' ').Put(help).Put("\n# TYPE ").Put(name).Put(' ').Put(type).Put('\n');
    }
    // `name{labels} ` with the value to follow (no labels: `name `).
    Writer& Start(std::string_view name, std::string_view labels) {
        Put(name);
        if (!labels.empty()) Put('{').Put(labels).Put('}');
        return Put(' ');
    }
    // A device's sample up to its value: the name, `{address="1",name="…"`
    // and what follows (`} `, or more labels and `} `).
    Writer& Start(std::string_view name, const std::string& device, std::string_view rest) { return Put(name).Put(device).Put(rest); }
    Writer& Put(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    Writer& Put(char c) {
        text_.push_back(c);
        return *this;
    }
    // The sample's value and the line's end.
    void EndWhole(std::int64_t value) {
        char digits[24];
        char* const end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
        *end = '\n';
        Put(std::string_view(digits, static_cast<std::size_t>(end + 1 - digits)));
    }
    void EndNumber(double value) { Put(NumberCharsOf(value).View()).Put('\n'); }
    void Sample(std::string_view name, std::string_view labels, std::string_view value) { Start(name, labels).Put(value).Put('\n'); }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// `{address="1",name="…"`, its labels left open for more.
std::string DeviceLabels(const DeviceView& device) {
    return "{address=\"" + std::to_string(device.address) + "\",name=\"" + LabelValue(device.name) + '"';
}

// The most a device's samples take beside their labels, per sample.
constexpr std::size_t kSampleBytes = 72;
constexpr std::size_t kDeviceSamples = 4 + kOutcomeCount + kRoundTripBounds.size() + 3;

// A gauge per device for those that have a value.
template <class ValueOf>
void PerDevice(Writer& out, const RunView& run, const std::vector<std::string>& labels, std::string_view name,
               std::string_view help, ValueOf valueOf) {
    out.Family(name, "gauge", help);
    for (std::size_t i = 0; i < run.devices.size(); ++i)
        if (const std::optional<double> value = valueOf(run.devices[i])) out.Start(name, labels[i], "} ").EndNumber(*value);
}

void Optional(Writer& out, std::string_view name, std::string_view type, std::string_view help,
              const std::optional<std::int64_t>& value) {
    if (!value) return;  // the run has no such output
    out.Family(name, type, help);
    out.Start(name, {}).EndWhole(*value);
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
    std::vector<std::string> labels;
    labels.reserve(run.devices.size());
    std::size_t expected = 4096;  // the families' HELP and TYPE, the line's and the process's samples
    for (const DeviceView& device : run.devices) {
        labels.push_back(DeviceLabels(device));
        expected += kDeviceSamples * (labels.back().size() + kSampleBytes);
    }
    Writer out(expected);
    PerDevice(out, run, labels, "qh7421d_temperature_celsius", "The device's last temperature reading.",
              [](const DeviceView& d) { return d.temperature; });
    // Prometheus' base unit for a percentage is a ratio from 0 to 1, so the
    // read-out's 45.00 % is 0.45 here. A reading has two decimals: counted in
    // hundredths first, 47.91 % is 0.4791, not 0.47909999999999997.
    PerDevice(out, run, labels, "qh7421d_humidity_ratio", "The device's last relative humidity reading, from 0 to 1.",
              [](const DeviceView& d) {
                  return d.humidity ? std::optional<double>(std::round(*d.humidity * 100.0) / 10000.0) : std::nullopt;
              });
    PerDevice(out, run, labels, "qh7421d_reading_age_seconds", "Seconds since the device's last reading was asked for.",
              [nowMs](const DeviceView& d) {
                  return d.readingMs ? std::optional<double>(static_cast<double>(nowMs - *d.readingMs) / 1000.0) : std::nullopt;
              });
    PerDevice(out, run, labels, "qh7421d_up", "1 while the device answers, 0 once it missed its polls in a row (as MQTT's availability).",
              [](const DeviceView& d) { return std::optional<double>(d.available ? 1 : 0); });

    out.Family("qh7421d_polls_total", "counter", "Polls of the device by how they ended.");
    std::array<std::string, kOutcomeCount> outcomes;  // `,outcome="answered"} `, the same for every device
    for (std::size_t outcome = 0; outcome < kOutcomeCount; ++outcome)
        outcomes[outcome] = ",outcome=\"" + std::string(OutcomeName(static_cast<ReplyOutcome>(outcome))) + "\"} ";
    for (std::size_t d = 0; d < run.devices.size(); ++d)
        for (std::size_t outcome = 0; outcome < kOutcomeCount; ++outcome)
            out.Start("qh7421d_polls_total", labels[d], outcomes[outcome]).EndWhole(run.devices[d].polls[outcome]);

    out.Family("qh7421d_round_trip_seconds", "histogram", "Time from the request to the device's whole reply.");
    std::array<std::string, kRoundTripBounds.size() + 1> bounds;  // `,le="0.005"} `, the last `,le="+Inf"} `
    for (std::size_t i = 0; i < kRoundTripBounds.size(); ++i) bounds[i] = ",le=\"" + NumberText(kRoundTripBounds[i]) + "\"} ";
    bounds.back() = ",le=\"+Inf\"} ";
    for (std::size_t d = 0; d < run.devices.size(); ++d) {
        const RoundTripHistogram& roundTrip = run.devices[d].roundTrip;
        std::int64_t cumulative = 0;
        for (std::size_t i = 0; i < kRoundTripBounds.size(); ++i) {
            cumulative += roundTrip.buckets[i];
            out.Start("qh7421d_round_trip_seconds_bucket", labels[d], bounds[i]).EndWhole(cumulative);
        }
        out.Start("qh7421d_round_trip_seconds_bucket", labels[d], bounds.back()).EndWhole(roundTrip.count);
        out.Start("qh7421d_round_trip_seconds_sum", labels[d], "} ").EndNumber(roundTrip.sumSeconds);
        out.Start("qh7421d_round_trip_seconds_count", labels[d], "} ").EndWhole(roundTrip.count);
    }

    const std::string port = "port=\"" + LabelValue(run.line.port) + '"';
    out.Family("qh7421d_rounds_total", "counter", "Rounds of every device on the line.");
    out.Start("qh7421d_rounds_total", port).EndWhole(run.line.rounds);
    out.Family("qh7421d_late_rounds_total", "counter", "Rounds that started late because the one before ran over the interval.");
    out.Start("qh7421d_late_rounds_total", port).EndWhole(run.line.lateRounds);
    out.Family("qh7421d_reconnects_total", "counter", "Times a network line was connected again after a break.");
    out.Start("qh7421d_reconnects_total", port).EndWhole(run.line.reconnects);
    out.Family("qh7421d_line_up", "gauge", "1 while the line is open and some device replied in the latest round, else 0.");
    out.Sample("qh7421d_line_up", port, run.line.up ? "1" : "0");

    const OutputFigures& outputs = run.line.outputs;
    Optional(out, "qh7421d_mqtt_queue_messages", "gauge", "Readings not yet acknowledged by the MQTT broker.", outputs.mqttQueue);
    Optional(out, "qh7421d_mqtt_lost_total", "counter", "Times the MQTT broker was lost.", outputs.mqttLost);
    Optional(out, "qh7421d_mqtt_dropped_total", "counter", "Readings dropped from the full MQTT queue.", outputs.mqttDropped);
    Optional(out, "qh7421d_csv_write_failures_total", "counter", "Rows the CSV log could not write.", outputs.csvWriteFailures);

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

}  // namespace qh
