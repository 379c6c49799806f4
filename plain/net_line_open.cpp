#include "plain/net_line_open.h"

#include <algorithm>

#include "engine/limits.h"
#include "plain/rfc2217_line.h"

namespace qh {

std::optional<Result<NetLine, Failure>> OpenNetworkLine(const ReadRequest& request) {
    Result<LineAddress, std::string> address = ParseLineAddress(request.port);
    if (!address || address->Text() != request.port) return std::nullopt;
    NetLine net{std::move(*address), nullptr};
    if (net.address.kind == LineAddress::Kind::Rfc2217) net.line = std::make_unique<Rfc2217Line>();
    else net.line = std::make_unique<TcpLine>();
    const int waitMs = std::min(request.timeoutMs.value_or(kConnectWaitMs), kLongestConnectMs);
    switch (net.line->Open(net.address, request.baud, waitMs)) {
    case TcpLine::Connect::Done: return Result<NetLine, Failure>(std::move(net));
    case TcpLine::Connect::TimedOut:
        return Result<NetLine, Failure>(Failed{Failure{
            FailureKind::Line, "cannot open " + request.port + ": no answer within " + std::to_string(waitMs) + " ms"}});
    case TcpLine::Connect::Refused: break;
    }
    return std::nullopt;
}

}  // namespace qh
