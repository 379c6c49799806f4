#include "plain/net_line_open.h"

#include "engine/exchange_rules.h"
#include "posix/rfc2217_line.h"

namespace qh {

std::optional<Result<NetLine, Failure>> OpenNetworkLine(const Endpoint& endpoint, std::int32_t baud,
                                                        std::optional<int> timeoutMs) {
    const NetServer* server = ServerOf(endpoint);
    if (!server) return std::nullopt;
    NetLine net{endpoint, std::visit(Overloaded{
                                         [](const SerialDevice&) -> std::unique_ptr<TcpLine> { return nullptr; },
                                         [](const TcpServer&) { return std::make_unique<TcpLine>(); },
                                         // The framing differs, not the byte pipe.
                                         [](const ModbusTcpServer&) { return std::make_unique<TcpLine>(); },
                                         [](const Rfc2217Server&) -> std::unique_ptr<TcpLine> {
                                             return std::make_unique<Rfc2217Line>();
                                         },
                                     },
                                     endpoint)};
    const int waitMs = ConnectWaitMs(timeoutMs);
    switch (net.line->Open(*server, baud, waitMs)) {
    case TcpLine::Connect::Done: return Result<NetLine, Failure>(std::move(net));
    case TcpLine::Connect::TimedOut:
        return Result<NetLine, Failure>(Failed{Failure{
            FailureKind::Line,
            "cannot open " + EndpointText(endpoint) + ": no answer within " + std::to_string(waitMs) + " ms"}});
    case TcpLine::Connect::Refused: break;
    }
    return std::nullopt;
}

}  // namespace qh
