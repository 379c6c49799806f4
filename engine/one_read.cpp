#include "engine/one_read.h"

#include "engine/line_pace.h"
#include "engine/read_texts.h"

namespace qh {

ExchangeOrder ReadOrder(const ReadAsk& ask, std::optional<SteadyTime> lineOpenedAt) {
    const Frame frame = MeasurementFrame(ask.address, ask.query);
    ExchangeOrder order = OrderFor(frame, AttemptTimeoutMs(ask.line, frame), ask.line.retries);
    order.gapMs = ask.line.pauses.gapMs;
    if (!lineOpenedAt) return order;
    LinePace pace(ask.line.pauses);
    pace.Opened(*lineOpenedAt);
    return pace.Paced(order, *lineOpenedAt);
}

Result<std::string, Failure> ReadReport(const ReadAsk& ask, const ExchangeOrder& order, const ExchangeResult& result,
                                        const ReadPrint& print) {
    if (const Result<void, Failure> end = ExchangeEnd(result, ask.address, order.timeoutMs); !end) return Failed{end.error()};
    const Readings readings = DecodeMeasurement(result.reply, ask.query);
    if (!print.json) return ReadLine(readings);
    return ReadJson({ask.address, print.port, ask.line.baud}, readings, result.roundTripMs.value_or(0));
}

}  // namespace qh
