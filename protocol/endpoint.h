#pragma once
// A line as the programs reach it, named once: the user's text becomes an
// Endpoint where it comes in, and every room passes the type. A new way of
// reaching a line is a new alternative here; std::visit then leads to every
// place that must handle it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/result.h"

namespace qh {

// A local serial port: a device path, or COMn itself on Windows.
struct SerialDevice {
    std::string path;
    // The transceiver's direction follows RTS, set by the driver (the
    // kernel's RS-485 mode; RTS toggling on Windows). Opening fails where the
    // driver offers no such mode: a bus left undriven would only time out.
    bool rs485 = false;
    // The adapter sends each request back before the reply. Only the window
    // needs this told: the engine finds a reply behind an echo by itself.
    bool echo = false;
    friend bool operator==(const SerialDevice&, const SerialDevice&) = default;
};
// A serial device server; the host is only ever connected to.
struct NetServer {
    std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
    std::uint16_t port = 0;
    friend bool operator==(const NetServer&, const NetServer&) = default;
};
// tcp://HOST:PORT: the RTU frames as they are on a TCP connection.
struct TcpServer : NetServer {
    bool echo = false;  // as SerialDevice's: the adapter behind the server echoes
    friend bool operator==(const TcpServer&, const TcpServer&) = default;
};
// rfc2217://HOST:PORT: Telnet with the remote port's settings.
struct Rfc2217Server : NetServer {
    bool echo = false;  // as TcpServer's
    friend bool operator==(const Rfc2217Server&, const Rfc2217Server&) = default;
};
// modbus-tcp://HOST[:PORT]: a Modbus TCP gateway; requests go framed with
// its header (a transaction and unit id) instead of an address and CRC.
struct ModbusTcpServer : NetServer {};
inline constexpr std::uint16_t kModbusTcpPort = 502;

using Endpoint = std::variant<SerialDevice, TcpServer, Rfc2217Server, ModbusTcpServer>;

// For std::visit with one lambda an alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The name as it is shown and opened: the path, or SCHEME://HOST:PORT with
// an IPv6 address in brackets.
std::string EndpointText(const Endpoint& endpoint);

// The server of a line behind the network; nothing for a local one. Such a
// line gives a reply the network's allowance on top of the wire time, and
// makes a broken connection again.
const NetServer* ServerOf(const Endpoint& endpoint);
inline bool IsRemote(const Endpoint& endpoint) { return ServerOf(endpoint) != nullptr; }

// Whether each request comes back on the line before its reply (the echo
// flag); a Modbus TCP gateway's line never carries one.
inline bool LineEchoes(const Endpoint& endpoint) {
    return std::visit(Overloaded{[](const ModbusTcpServer&) { return false; }, [](const auto& line) { return line.echo; }},
                      endpoint);
}

// Whether `text` begins with [A-Za-z][A-Za-z0-9+.-]*:// (such a name is a
// network line or a mistake, never a device path).
bool HasUrlScheme(std::string_view text);

// A network line, or the message that says what is wrong, unless the text is
// exactly tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT]
// with a port from 1 to 65535.
// No credentials, path or query belong in these names.
Result<Endpoint, std::string> ParseNetworkLine(std::string_view text);

// What a user names a port by: COMn, whose line the settings folder's
// ports/COMn entry decides (port_names.h), or a line itself.
struct ComPort {
    int number = 0;
    friend bool operator==(const ComPort&, const ComPort&) = default;
};
using PortName = std::variant<ComPort, Endpoint>;

// COMn (any case, 1 to 255), a network line, or a device path; otherwise
// what is wrong, worded to follow the option's or key's name.
Result<PortName, std::string> ParsePortName(std::string_view text);
// "COM3", a device's path or a line's URL: the port as messages name it.
std::string PortNameText(const PortName& name);

}  // namespace qh
