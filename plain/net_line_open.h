#pragma once
// Opening a network line for a plain read or poll, as the commands open it.

#include <memory>
#include <optional>

#include "engine/result.h"
#include "posix/tcp_line.h"
#include "protocol/endpoint.h"

namespace qh {

struct NetLine {
    Endpoint endpoint;
    std::unique_ptr<TcpLine> line;  // connected
};

// `endpoint` (a line behind the network) connected when its host is written
// as numbers; or the failure the commands would report (no answer within
// the wait). Nothing when the commands must take the line on: a name to
// look up, or a refusal, which they word in their own terms (nothing was
// sent yet).
std::optional<Result<NetLine, Failure>> OpenNetworkLine(const Endpoint& endpoint, std::int32_t baud,
                                                        std::optional<int> timeoutMs);

}  // namespace qh
