#include "http/http_sink.h"

namespace qh {

PolledReading PolledReadingOf(const PollRecord& record) {
    PolledReading reading;
    reading.timeMs = record.timeMs;
    reading.device = record.device;
    reading.outcome = record.outcome;
    reading.temperature = record.temperature.value;
    reading.humidity = record.humidity.value;
    reading.roundTripMs = record.roundTripMs;
    reading.roundLate = record.roundLateMs > 0;
    return reading;
}

HttpSink::HttpSink(RunState& state, int lastDevice, Figures figures)
    : state_(state), lastDevice_(lastDevice), figures_(std::move(figures)) {}

RunResult HttpSink::Record(const PollRecord& record) {
    state_.Record(PolledReadingOf(record));
    if (record.device == lastDevice_.load()) state_.RoundEnded(figures_ ? figures_() : OutputFigures{});
    return {};
}

void HttpSink::Reconfigure(int lastDevice) { lastDevice_.store(lastDevice); }

}  // namespace qh
