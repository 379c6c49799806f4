// Line names on any bytes: an accepted tcp:// or rfc2217:// name is shown
// as a name that reads back the same, and a port name is either a COM
// number or a URL, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/port_names.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool url = qh::HasUrlScheme(text);
    const std::optional<int> com = qh::ComPortNumber(text);
    Check(!(url && com));
    if (com) Check(*com >= 0 && *com <= 999999);

    const auto name = qh::ParsePortName(text);
    if (name) Check(std::holds_alternative<qh::ComPort>(*name) == (com && *com >= 1 && *com <= qh::kHighestPortNumber));

    const auto line = qh::ParseNetworkLine(text);
    if (!line) {
        Check(!line.error().empty());
        return 0;
    }
    Check(url && qh::IsRemote(*line));
    const qh::NetServer* server = qh::ServerOf(*line);
    Check(!server->host.empty() && server->port >= 1);
    const std::string shown = qh::EndpointText(*line);
    const auto again = qh::ParseNetworkLine(shown);
    Check(again && *again == *line);
    Check(qh::EndpointText(*again) == shown);
    return 0;
}
