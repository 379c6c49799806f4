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

    const auto address = qh::ParseLineAddress(text);
    if (!address) {
        Check(!address.error().empty());
        return 0;
    }
    Check(url);
    Check(!address->host.empty() && address->port >= 1);
    const std::string shown = address->Text();
    const auto again = qh::ParseLineAddress(shown);
    Check(again && again->kind == address->kind && again->host == address->host && again->port == address->port);
    Check(again->Text() == shown);
    return 0;
}
