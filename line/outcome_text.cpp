#include "line/outcome_text.h"

#include "oneshot/read_texts.h"

namespace qh {

QString OutcomeText(const ExchangeResult& result) {
    return QString::fromStdString(OutcomeWords(result.outcome, result.exceptionCode));
}

QString FailureText(const ExchangeResult& result, int device, int timeoutMs) {
    const QByteArray portError = result.portError.toUtf8();
    const ExchangeEnd end{result.outcome, result.exceptionCode,
                          {reinterpret_cast<const std::uint8_t*>(result.reply.constData()), static_cast<std::size_t>(result.reply.size())},
                          result.attempts, {portError.constData(), static_cast<std::size_t>(portError.size())}};
    return QString::fromStdString(FailureWords(end, device, timeoutMs));
}

}  // namespace qh
