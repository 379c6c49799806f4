#include "line/outcome_text.h"

namespace qh {

QString OutcomeText(const ExchangeResult& result) {
    const QString name = QString::fromLatin1(OutcomeName(result.outcome));
    if (result.outcome != ReplyOutcome::Exception) return name;
    const std::string_view meaning = ExceptionCodeName(result.exceptionCode);
    QString text = name + QString::asprintf(" %02X", result.exceptionCode);
    if (!meaning.empty()) text += QStringLiteral(" (%1)").arg(QString::fromLatin1(meaning));
    return text;
}

QString FailureText(const ExchangeResult& result, int device, int timeoutMs) {
    const QString attempts = result.attempts == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(result.attempts);
    if (!result.portError.isEmpty()) return QStringLiteral("the line failed: %1").arg(result.portError);
    if (result.outcome == ReplyOutcome::Timeout)
        return QStringLiteral("timeout: no reply from device %1 within %2 ms (%3)").arg(device).arg(timeoutMs).arg(attempts);
    QString text = QStringLiteral("%1: ").arg(OutcomeText(result));
    switch (result.outcome) {
    case ReplyOutcome::BadCrc: text += QStringLiteral("the reply's CRC does not match"); break;
    case ReplyOutcome::OtherDevice: text += QStringLiteral("the reply came from another device"); break;
    case ReplyOutcome::Exception: text += QStringLiteral("device %1 refused the request").arg(device); break;
    case ReplyOutcome::ShortReply: text += QStringLiteral("the reply stopped after %1 bytes").arg(result.reply.size()); break;
    case ReplyOutcome::BadReply: text += QStringLiteral("the reply's function code or byte count does not fit the request"); break;
    default: break;
    }
    text += QStringLiteral(" (%1; received:%2)").arg(attempts, result.reply.isEmpty() ? QStringLiteral(" nothing")
                                                                                    : QLatin1Char(' ') + QString::fromLatin1(result.reply.toHex(' ').toUpper()));
    return text;
}

}  // namespace qh
