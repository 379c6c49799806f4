#include "protocol/port_names.h"

#include <algorithm>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace qh {

namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Letters in any case; every other byte as it is (0x12 is no '2').
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Letters, digits, hyphens and dots, as host names are written.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.ends_with('.')) host.remove_suffix(1);
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string_view label = host.substr(at, end - at);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (const char c : label)
            if (!Letter(c) && !Digit(c) && c != '-') return false;
        if (end == host.size()) return true;
        at = end + 1;
    }
}

// An IPv6 address, with a zone ("fe80::1%eth0") as the system takes it.
bool IsIpv6Address(std::string_view text) {
    const std::size_t percent = text.find('%');
    const std::string address(text.substr(0, percent));
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty()) return false;
        for (const char c : zone)
            if (!Letter(c) && !Digit(c) && c != '_' && c != '.' && c != '-') return false;
    }
    if (address.find(':') == std::string::npos) return false;
    unsigned char bytes[16];
    return ::inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : digits) {
        if (!Digit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::string LineAddress::Text() const {
    const std::string shownHost = host.find(':') != std::string::npos ? '[' + host + ']' : host;
    return std::string(kind == Kind::Tcp ? "tcp" : "rfc2217") + "://" + shownHost + ':' + std::to_string(port);
}

Result<LineAddress, std::string> ParseLineAddress(std::string_view text) {
    const auto fail = [text](const std::string& why) -> Result<LineAddress, std::string> {
        return Failed{std::string(text) + ": " + why + " (the form is tcp://HOST:PORT or rfc2217://HOST:PORT)"};
    };
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) return fail("not a network line");
    LineAddress address;
    const std::string_view scheme = text.substr(0, sep);
    if (SameLetters(scheme, "tcp"))
        address.kind = LineAddress::Kind::Tcp;
    else if (SameLetters(scheme, "rfc2217"))
        address.kind = LineAddress::Kind::Rfc2217;
    else
        return fail("only tcp:// and rfc2217:// lines are known");
    const std::string_view rest = text.substr(sep + 3);
    if (rest.find('@') != std::string_view::npos) return fail("no user name or password belongs in a line's name");
    if (rest.find_first_of("/?#") != std::string_view::npos) return fail("nothing may follow the port");

    std::string_view portText;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find("]:");
        if (close == std::string_view::npos) return fail("an IPv6 address is written [ADDRESS]:PORT");
        address.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
        if (!IsIpv6Address(address.host)) return fail('"' + address.host + "\" is no IPv6 address");
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("the port is missing");
        address.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (address.host.find(':') != std::string::npos) return fail("an IPv6 address goes in brackets");
        if (!IsHostName(address.host)) return fail('"' + address.host + "\" is no host name or address");
    }
    const std::optional<std::uint16_t> port = PortNumber(portText);
    if (!port) return fail("the port must be a number from 1 to 65535 (got \"" + std::string(portText) + "\")");
    address.port = *port;
    return address;
}

std::optional<int> ComPortNumber(std::string_view text) {
    if (text.size() < 4 || text.size() > 9) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] | 0x20) != "com"[i]) return std::nullopt;
    int number = 0;
    for (const char c : text.substr(3)) {
        if (!Digit(c)) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string PortEntryPath(int number, std::string_view settingsFolder) {
    return std::string(settingsFolder) + "/ports/COM" + std::to_string(number);
}

std::string DeviceForPortEntry(int number, std::string_view settingsFolder, const PortEntryFacts& entry) {
    if (entry.isLink && HasUrlScheme(entry.linkText)) return entry.linkText;
    if (entry.exists || entry.isLink) return PortEntryPath(number, settingsFolder);
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool HasUrlScheme(std::string_view text) {
    if (text.empty() || !Letter(text[0])) return false;
    std::size_t at = 1;
    while (at < text.size() && (Letter(text[at]) || Digit(text[at]) || text[at] == '+' || text[at] == '.' || text[at] == '-'))
        ++at;
    return text.substr(at).starts_with("://");
}

}  // namespace qh
