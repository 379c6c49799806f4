#pragma once
// Opening a tcp:// line for a plain read or poll, as the commands open it.

#include <optional>

#include "engine/result.h"
#include "plain/read_request.h"
#include "plain/tcp_line.h"

namespace qh {

// Connects `line` to the request's port when it is tcp:// to an address
// written as numbers, spelled as the commands spell it: its address, or the
// failure the commands would report (no answer within the wait). Nothing
// when the commands must take the request on: another kind of line, or a
// refusal, which they word in their own terms (nothing was sent yet).
std::optional<Result<LineAddress, Failure>> OpenNetworkLine(const ReadRequest& request, TcpLine& line);

}  // namespace qh
