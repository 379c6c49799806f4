#include "engine/poll_record.h"

namespace qh {

PollRecord RecordOf(std::int64_t timeMs, int device, const std::string& name, const ExchangeResult& result,
                    const MeasurementOptions& options) {
    PollRecord record;
    record.timeMs = timeMs;
    record.device = device;
    record.name = name;
    record.outcome = result.outcome;
    record.roundTripMs = result.roundTripMs;
    if (result.outcome != ReplyOutcome::Answered) return record;
    const Readings readings = DecodeMeasurement(result.reply, options);
    record.register0 = readings.register0;
    record.register1 = readings.register1;
    record.temperature = readings.temperature;
    record.humidity = readings.humidity;
    return record;
}

}  // namespace qh
