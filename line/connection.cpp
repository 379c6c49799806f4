#include "line/connection.h"

#include "line/transaction.h"

namespace qh {

int Connection::TimeoutFor(qsizetype requestBytes, qsizetype replyBytes) const {
    return timeoutMs ? *timeoutMs : DefaultTimeoutMs(requestBytes, replyBytes, baud);
}

}  // namespace qh
