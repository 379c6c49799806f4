#include "protocol/port_names.h"

namespace qh {

std::optional<int> ComPortNumber(std::string_view text) {
    if (text.size() < 4 || text.size() > 9) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] | 0x20) != "com"[i]) return std::nullopt;
    int number = 0;
    for (const char c : text.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string PortEntryPath(int number, std::string_view settingsFolder) {
    return std::string(settingsFolder) + "/ports/COM" + std::to_string(number);
}

std::string PortRs485MarkPath(int number, std::string_view settingsFolder) {
    return PortEntryPath(number, settingsFolder) + ".rs485";
}

Result<Endpoint, UnusableLink> EndpointForPortEntry(int number, std::string_view settingsFolder,
                                                   const PortEntryFacts& entry) {
    if (entry.isLink && HasUrlScheme(entry.linkText)) {
        Result<Endpoint, std::string> line = ParseNetworkLine(entry.linkText);
        if (!line) return Failed{UnusableLink{entry.linkText, line.error()}};
        return std::move(*line);
    }
    if (entry.exists || entry.isLink) return Endpoint(SerialDevice{PortEntryPath(number, settingsFolder), entry.rs485});
    return Endpoint(SerialDevice{"/dev/ttyS" + std::to_string(number - 1)});
}

}  // namespace qh
