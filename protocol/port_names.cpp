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

std::string_view PortMarkSuffix(PortMark mark) { return mark == PortMark::Rs485 ? ".rs485" : ".echo"; }

std::string PortMarkPath(int number, std::string_view settingsFolder, PortMark mark) {
    return PortEntryPath(number, settingsFolder) + std::string(PortMarkSuffix(mark));
}

Result<Endpoint, UnusableLink> EndpointForPortEntry(int number, std::string_view settingsFolder,
                                                   const PortEntryFacts& entry) {
    if (entry.isLink && HasUrlScheme(entry.linkText)) {
        Result<Endpoint, std::string> line = ParseNetworkLine(entry.linkText);
        if (!line) return Failed{UnusableLink{entry.linkText, line.error()}};
        // The device server drives the transceiver; an adapter behind it may echo,
        // a Modbus TCP gateway's line never does.
        if (auto* tcp = std::get_if<TcpServer>(&*line)) tcp->echo = entry.marks.echo;
        if (auto* rfc2217 = std::get_if<Rfc2217Server>(&*line)) rfc2217->echo = entry.marks.echo;
        return std::move(*line);
    }
    if (entry.exists || entry.isLink)
        return Endpoint(SerialDevice{PortEntryPath(number, settingsFolder), entry.marks.rs485, entry.marks.echo});
    return Endpoint(SerialDevice{"/dev/ttyS" + std::to_string(number - 1)});
}

}  // namespace qh
