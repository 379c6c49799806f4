#include "plain/net_line_open.h"

#include <algorithm>

#include "engine/limits.h"

namespace qh {

std::optional<Result<LineAddress, Failure>> OpenNetworkLine(const ReadRequest& request, TcpLine& line) {
    Result<LineAddress, std::string> address = ParseLineAddress(request.port);
    if (!address || address->kind != LineAddress::Kind::Tcp || address->Text() != request.port) return std::nullopt;
    const int waitMs = std::min(request.timeoutMs.value_or(kConnectWaitMs), kLongestConnectMs);
    switch (line.Open(*address, request.baud, waitMs)) {
    case TcpLine::Connect::Done: return Result<LineAddress, Failure>(std::move(*address));
    case TcpLine::Connect::TimedOut:
        return Result<LineAddress, Failure>(Failed{Failure{
            FailureKind::Line, "cannot open " + request.port + ": no answer within " + std::to_string(waitMs) + " ms"}});
    case TcpLine::Connect::Refused: break;
    }
    return std::nullopt;
}

}  // namespace qh
