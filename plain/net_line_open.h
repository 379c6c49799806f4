#pragma once
// Opening a network line for a plain read or poll, as the commands open it.

#include <memory>
#include <optional>

#include "engine/result.h"
#include "plain/read_request.h"
#include "plain/tcp_line.h"

namespace qh {

struct NetLine {
    LineAddress address;
    std::unique_ptr<TcpLine> line;  // connected
};

// The request's port connected when it is tcp:// or rfc2217:// to an
// address written as numbers, spelled as the commands spell it; or the
// failure the commands would report (no answer within the wait). Nothing
// when the commands must take the request on: a name to look up, or a
// refusal, which they word in their own terms (nothing was sent yet).
std::optional<Result<NetLine, Failure>> OpenNetworkLine(const ReadRequest& request);

}  // namespace qh
