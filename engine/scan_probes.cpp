#include "engine/scan_probes.h"

namespace qh {

namespace {

constexpr std::uint8_t kOneRegister = 1;

}  // namespace

int ProbeTimeoutMs(std::int32_t baud) {
    return static_cast<int>(WireTimeMs(std::tuple_size_v<Frame>, baud)) + kProbeTurnaroundMs;
}

int ProbeWaitMs(const ProbeLine& line, std::int32_t baud) {
    if (line.timeoutMs) return *line.timeoutMs;
    return ProbeTimeoutMs(baud) + (line.remote ? kProbeNetworkMs : 0);
}

ExchangeOrder WhoIsThereProbe(const ProbeLine& line, std::int32_t baud) {
    ExchangeOrder order = OrderFor(ReadAddressContent(), ProbeWaitMs(line, baud), line.retries);
    order.askAgain = AskAgain::OnSilence;
    order.gapMs = line.pauses.gapMs;
    return order;
}

ExchangeOrder AddressProbe(const ProbeLine& line, std::int32_t baud, std::uint8_t address) {
    const Frame query = MeasurementQueryContent(address, kReadFunction, 0, kOneRegister);
    ExchangeOrder order = OrderFor(query, ProbeWaitMs(line, baud), line.retries);
    order.gapMs = line.pauses.gapMs;
    return order;
}

LineAnswer WhoIsThereAnswer(const ExchangeResult& result) {
    if (result.outcome == ReplyOutcome::Answered) return result.alsoAnswered.empty() ? LineAnswer::OneSensor : LineAnswer::Several;
    if (result.outcome == ReplyOutcome::Timeout) return LineAnswer::Silence;
    return LineAnswer::Garbled;
}

bool SensorAnswered(const ExchangeResult& result) {
    return result.outcome == ReplyOutcome::Answered || result.outcome == ReplyOutcome::Exception;
}

}  // namespace qh
