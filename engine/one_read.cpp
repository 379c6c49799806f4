#include "engine/one_read.h"

#include "engine/read_texts.h"

namespace qh {

ExchangeOrder ReadOrder(const ReadAsk& ask) {
    const Frame frame = MeasurementFrame(ask.address, ask.query);
    return OrderFor(frame, AttemptTimeoutMs(ask.line, frame), ask.line.retries);
}

Result<std::string, Failure> ReadReport(const ReadAsk& ask, const ExchangeOrder& order, const ExchangeResult& result,
                                        const ReadPrint& print) {
    if (!result.portError.empty() || result.outcome != ReplyOutcome::Answered) {
        const FailureKind kind = result.portError.empty() ? FailureKind::NoReply : FailureKind::Line;
        return Failed{Failure{kind, FailureWords(result, ask.address, order.timeoutMs)}};
    }
    const Readings readings = DecodeMeasurement(result.reply, ask.query);
    if (!print.json) return ReadLine(readings);
    return ReadJson({ask.address, print.port, ask.line.baud}, readings, result.roundTripMs.value_or(0));
}

}  // namespace qh
