/*
 * Prepares a single read and words its end. ReadOrder() builds the request with its timeout and
 * pauses; once the exchange has run, ReadReport() gives the readings as a line or as JSON, or a
 * failure. ReadFailureOut() then puts such a failure into JSON when that was asked for.
 */
#include "engine/one_read.h"

#include "engine/line_pace.h"
#include "engine/read_texts.h"

namespace qh {

namespace {

constexpr const char* kSilenceHint =
    "; if the sensor is there, it may be at another rate or address: qh7421d-cli scan finds both, "
    "qh7421d-cli doctor checks the line";

}  // namespace

ExchangeOrder ReadOrder(const ReadAsk& ask, std::optional<SteadyTime> lineOpenedAt) {
    const Frame frame = MeasurementFrame(ask.address, ask.query);
    ExchangeOrder order = OrderFor(frame, AttemptTimeoutMs(ask.line, frame), ask.line.retries);
    // Set here as well, because without an opening time Paced() is not reached and retries still
    // need the gap.
    order.gapMs = ask.line.pauses.gapMs;
    if (!lineOpenedAt) return order;
    LinePace pace(ask.line.pauses);
    pace.Opened(*lineOpenedAt);
    // The opening time also serves as now, so the hold is the whole settle time; with a settle
    // time of 0 the request is not held.
    return pace.Paced(order, *lineOpenedAt);
}

Result<std::string, Failure> ReadReport(const ReadAsk& ask, const ExchangeOrder& order, const ExchangeResult& result,
                                        const ReadPrint& print) {
    if (const Result<void, Failure> end = ExchangeEnd(result, ask.address, order.timeoutMs); !end) {
        // The hint fits only silence on a working line; a line failure or a bad reply keeps its
        // own text.
        if (!result.portError.empty() || result.outcome != ReplyOutcome::Timeout) return Failed{end.error()};
        // Silence is most often another rate or address than the sensor's.
        return Failed{Failure{end.error().kind, end.error().text + kSilenceHint}};
    }
    const Readings readings = DecodeMeasurement(result.reply, ask.query);
    if (!print.json) return ReadLine(readings);
    return ReadJson({ask.address, print.port, ask.line.baud}, readings, result.roundTripMs.value_or(0));
}

std::optional<std::string> ReadFailureOut(const ReadAsk& ask, const ReadPrint& print,
                                          const std::optional<ExchangeResult>& result, const Failure& failure) {
    if (!print.json) return std::nullopt;
    // No result at all is reported like a failed line, as there is no outcome to name.
    const bool lineFailed = !result || !result->portError.empty();
    const std::string_view outcome = lineFailed ? OutcomeName(ReplyOutcome::PortError) : OutcomeName(result->outcome);
    return ReadFailureJson({ask.address, print.port, ask.line.baud}, outcome, failure);
}

}  // namespace qh
