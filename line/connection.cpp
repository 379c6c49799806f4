#include "line/connection.h"

#include "engine/exchange_rules.h"

#include "line/transaction.h"
#include "transport/line_url.h"

namespace qh {

int Connection::TimeoutFor(qsizetype requestBytes, qsizetype replyBytes) const {
    if (timeoutMs) return *timeoutMs;
    return DefaultTimeoutMs(requestBytes, replyBytes, baud) + (Remote() ? kNetworkAllowanceMs : 0);
}

bool Connection::Remote() const { return LooksLikeUrl(device); }

}  // namespace qh
