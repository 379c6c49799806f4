#include "http/listen_address.h"

#include <algorithm>
#include <cctype>

namespace qh {

namespace {

Result<ListenAddress, Failure> Refused(std::string why) {
    return Failed{Failure{FailureKind::Usage, std::move(why)}};
}

bool AllOf(std::string_view text, bool (*allowed)(unsigned char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) { return allowed(static_cast<unsigned char>(c)); });
}

bool IsDigit(unsigned char c) { return std::isdigit(c) != 0; }
bool IsHostChar(unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '.'; }
bool IsV6Char(unsigned char c) { return std::isxdigit(c) != 0 || c == ':' || c == '.'; }

// Four numbers of 0 to 255 joined by dots, or nothing.
bool IsIpv4(std::string_view host) {
    int octets = 0;
    std::size_t from = 0;
    while (from <= host.size()) {
        const std::size_t dot = std::min(host.find('.', from), host.size());
        const std::string_view octet = host.substr(from, dot - from);
        if (!AllOf(octet, IsDigit) || octet.size() > 3 || std::stoi(std::string(octet)) > 255) return false;
        ++octets;
        from = dot + 1;
    }
    return octets == 4;
}

}  // namespace

Result<ListenAddress, Failure> ParseListenAddress(std::string_view text) {
    const std::string shown = "'" + std::string(text.substr(0, 80)) + (text.size() > 80 ? "...'" : "'");
    if (text.find("//") != std::string_view::npos)
        return Refused("is an address and a port, without http:// (got " + shown + ")");
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return Refused("must be ADDRESS:PORT such as 127.0.0.1:9421 or [::1]:9421 (got " + shown + ")");
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (!AllOf(port, IsDigit) || port.size() > 5 || std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
        return Refused("needs a port from 1 to 65535 after the last ':' (got " + shown + ")");
    ListenAddress address;
    address.port = std::stoi(std::string(port));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (!AllOf(host, IsV6Char) || host.find(':') == std::string_view::npos || host.size() > 45)
            return Refused("has no IPv6 address between [ and ] (got " + shown + ")");
    } else if (host.find(':') != std::string_view::npos) {
        return Refused("needs brackets around an IPv6 address, such as [::1]:9421 (got " + shown + ")");
    } else if (!AllOf(host, IsHostChar) || host.size() > 253 || host.front() == '-' || host.front() == '.') {
        return Refused("needs an address or host name before the port, such as 127.0.0.1:9421 (got " + shown + ")");
    } else if (AllOf(host, [](unsigned char c) { return IsDigit(c) || c == '.'; }) && !IsIpv4(host)) {
        return Refused("is no IPv4 address (got " + shown + ")");
    }
    address.host = std::string(host);
    return address;
}

bool IsLoopback(const ListenAddress& address) {
    std::string host = address.host;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "::1" || (IsIpv4(host) && host.rfind("127.", 0) == 0);
}

std::string ListenAddressText(const ListenAddress& address, int port) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ':' + std::to_string(port);
}

std::string ListenAddressText(const ListenAddress& address) { return ListenAddressText(address, address.port); }

}  // namespace qh
