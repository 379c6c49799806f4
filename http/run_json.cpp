#include "http/run_json.h"

#include <optional>

#include "engine/json_text.h"
#include "engine/poll_texts.h"
#include "http/number_text.h"

namespace qh {

namespace {

std::string OrNull(const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; }
std::string OrNull(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; }

}  // namespace

std::string DeviceJson(const DeviceView& device, std::int64_t nowMs) {
    std::string json = "{\"address\":" + std::to_string(device.address);
    json += ",\"name\":" + (device.name.empty() ? std::string("null") : JsonString(device.name));
    json += ",\"time\":" + (device.lastPollMs ? JsonString(UtcTimeText(*device.lastPollMs)) : std::string("null"));
    json += ",\"time_ms\":" + OrNull(device.lastPollMs);
    json += ",\"outcome\":" + (device.lastPollMs ? JsonString(OutcomeName(device.lastOutcome)) : std::string("null"));
    json += std::string(",\"available\":") + (device.available ? "true" : "false");
    json += ",\"temperature\":" + OrNull(device.temperature);
    json += ",\"humidity\":" + OrNull(device.humidity);
    json += ",\"reading_time_ms\":" + OrNull(device.readingMs);
    json += ",\"age_seconds\":" +
            (device.readingMs ? JsonNumber(RoundedTo(static_cast<double>(nowMs - *device.readingMs) / 1000.0, 3)) : std::string("null"));
    json += ",\"round_trip_ms\":" + (device.lastRoundTripMs ? JsonNumber(RoundedTo(*device.lastRoundTripMs, 2)) : std::string("null"));
    json += ",\"polls\":{";
    bool first = true;
    for (std::size_t outcome = 0; outcome < device.polls.size(); ++outcome) {
        if (device.polls[outcome] == 0) continue;
        json += (first ? "" : ",") + JsonString(OutcomeName(static_cast<ReplyOutcome>(outcome))) + ':' +
                std::to_string(device.polls[outcome]);
        first = false;
    }
    return json + "}}";
}

std::string LineJson(const LineView& line) {
    return "{\"port\":" + JsonString(line.port) + ",\"rounds\":" + std::to_string(line.rounds) +
           ",\"late_rounds\":" + std::to_string(line.lateRounds) + ",\"reconnects\":" + std::to_string(line.reconnects) +
           ",\"up\":" + (line.up ? "true" : "false") + ",\"mqtt_queue\":" + OrNull(line.outputs.mqttQueue) + '}';
}

std::string RunJson(const RunView& run, std::int64_t nowMs) {
    std::string json = "{\"line\":" + LineJson(run.line) + ",\"devices\":[";
    for (std::size_t i = 0; i < run.devices.size(); ++i) json += (i ? "," : "") + DeviceJson(run.devices[i], nowMs);
    return json + "]}";
}

std::string TrendJson(int address, const std::vector<TrendPoint>& trend) {
    std::string json = "{\"address\":" + std::to_string(address) + ",\"points\":[";
    for (std::size_t i = 0; i < trend.size(); ++i) {
        json += (i ? ",[" : "[") + std::to_string(trend[i].timeMs) + ',' + OrNull(trend[i].temperature) + ',' +
                OrNull(trend[i].humidity) + ']';
    }
    return json + "]}";
}

}  // namespace qh
