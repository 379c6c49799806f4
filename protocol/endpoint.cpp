#include "protocol/endpoint.h"

#include <algorithm>
#include <optional>

#include "protocol/port_names.h"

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

std::string EndpointText(const Endpoint& endpoint) {
    const auto net = [](std::string_view scheme, const NetServer& server) {
        const std::string& host = server.host;
        const std::string shownHost = host.find(':') != std::string::npos ? '[' + host + ']' : host;
        return std::string(scheme) + "://" + shownHost + ':' + std::to_string(server.port);
    };
    return std::visit(Overloaded{
                          [](const SerialDevice& serial) { return serial.path; },
                          [&](const TcpServer& tcp) { return net("tcp", tcp); },
                          [&](const Rfc2217Server& rfc) { return net("rfc2217", rfc); },
                          [&](const ModbusTcpServer& mbap) { return net("modbus-tcp", mbap); },
                      },
                      endpoint);
}

const NetServer* ServerOf(const Endpoint& endpoint) {
    return std::visit(Overloaded{
                          [](const SerialDevice&) -> const NetServer* { return nullptr; },
                          [](const TcpServer& tcp) -> const NetServer* { return &tcp; },
                          [](const Rfc2217Server& rfc) -> const NetServer* { return &rfc; },
                          [](const ModbusTcpServer& mbap) -> const NetServer* { return &mbap; },
                      },
                      endpoint);
}

Result<Endpoint, std::string> ParseNetworkLine(std::string_view text) {
    const auto fail = [text](const std::string& why) -> Result<Endpoint, std::string> {
        return Failed{std::string(text) + ": " + why +
                      " (the form is tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT])"};
    };
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) return fail("not a network line");
    const std::string_view scheme = text.substr(0, sep);
    const bool tcp = SameLetters(scheme, "tcp");
    const bool modbusTcp = SameLetters(scheme, "modbus-tcp");
    if (!tcp && !modbusTcp && !SameLetters(scheme, "rfc2217"))
        return fail("only tcp://, rfc2217:// and modbus-tcp:// lines are known");
    const std::string_view rest = text.substr(sep + 3);
    if (rest.find('@') != std::string_view::npos) return fail("no user name or password belongs in a line's name");
    if (rest.find_first_of("/?#") != std::string_view::npos) return fail("nothing may follow the port");

    std::string host;
    std::string_view portText;
    bool noPort = false;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        const bool portless = modbusTcp && close == rest.size() - 1;
        if (close == std::string_view::npos || (!portless && rest.substr(close, 2) != "]:"))
            return fail("an IPv6 address is written [ADDRESS]:PORT");
        host = rest.substr(1, close - 1);
        noPort = portless;
        portText = portless ? std::string_view() : rest.substr(close + 2);
        if (!IsIpv6Address(host)) return fail('"' + host + "\" is no IPv6 address");
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos && !modbusTcp) return fail("the port is missing");
        noPort = colon == std::string_view::npos;
        host = rest.substr(0, colon);
        portText = noPort ? std::string_view() : rest.substr(colon + 1);
        if (host.find(':') != std::string::npos) return fail("an IPv6 address goes in brackets");
        if (!IsHostName(host)) return fail('"' + host + "\" is no host name or address");
    }
    // A Modbus TCP gateway listens on the protocol's port unless told otherwise.
    const std::optional<std::uint16_t> port = noPort ? kModbusTcpPort : PortNumber(portText);
    if (!port) return fail("the port must be a number from 1 to 65535 (got \"" + std::string(portText) + "\")");
    NetServer server{std::move(host), *port};
    if (tcp) return Endpoint(TcpServer{std::move(server)});
    if (modbusTcp) return Endpoint(ModbusTcpServer{std::move(server)});
    return Endpoint(Rfc2217Server{std::move(server)});
}

std::string PortNameText(const PortName& name) {
    if (const ComPort* com = std::get_if<ComPort>(&name)) return "COM" + std::to_string(com->number);
    return EndpointText(std::get<Endpoint>(name));
}

Result<PortName, std::string> ParsePortName(std::string_view text) {
    const auto fail = [](std::string why) -> Result<PortName, std::string> { return Failed{std::move(why)}; };
    const std::string highest = std::to_string(kHighestPortNumber);
    if (text.empty()) return fail("must be COM1 to COM" + highest + " or a device path (got \"\")");
    if (const std::optional<int> number = ComPortNumber(text)) {
        if (*number < 1 || *number > kHighestPortNumber)
            return fail("COMn must be COM1 to COM" + highest + " (got \"" + std::string(text) + "\")");
        return PortName(ComPort{*number});
    }
    if (HasUrlScheme(text)) {
        Result<Endpoint, std::string> line = ParseNetworkLine(text);
        if (!line) return fail(line.error());
        return PortName(std::move(*line));
    }
    return PortName(Endpoint(SerialDevice{std::string(text)}));
}

bool HasUrlScheme(std::string_view text) {
    if (text.empty() || !Letter(text[0])) return false;
    std::size_t at = 1;
    while (at < text.size() && (Letter(text[at]) || Digit(text[at]) || text[at] == '+' || text[at] == '.' || text[at] == '-'))
        ++at;
    return text.substr(at).starts_with("://");
}

}  // namespace qh
