#pragma once
// How a port is named on a command line or in a port's link: "COM3" (any
// case) for a numbered port, SCHEME:// for a line behind the network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.h"

namespace qh {

// "COM3" -> 3, "com004" -> 4; nothing for anything else (up to six digits).
std::optional<int> ComPortNumber(std::string_view text);
// The serial control's port numbers: COM1 to COM255.
inline constexpr int kHighestPortNumber = 255;

// Where COMn leads on a system without COM ports, given what the file system
// says of <settings folder>/ports/COMn (PortEntryPath): the network line a
// link's text names, else the entry itself when it is there (a dangling link
// still counts: opening it then fails, instead of silently reaching some
// other device), else /dev/ttyS(n-1).
struct PortEntryFacts {
    bool exists = false;   // the entry, or a link of any kind
    bool isLink = false;
    std::string linkText;  // a link's own text
};
std::string PortEntryPath(int number, std::string_view settingsFolder);
std::string DeviceForPortEntry(int number, std::string_view settingsFolder, const PortEntryFacts& entry);

// Whether `text` begins with [A-Za-z][A-Za-z0-9+.-]*://
bool HasUrlScheme(std::string_view text);

// A line behind the network, named as tcp://HOST:PORT (the RTU frames as they
// are on a TCP connection) or rfc2217://HOST:PORT (Telnet with the remote
// port's settings). The host is only ever connected to; no credentials, path
// or query belong in these names.
struct LineAddress {
    enum class Kind : std::uint8_t { Tcp, Rfc2217 };
    Kind kind = Kind::Tcp;
    std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
    std::uint16_t port = 0;
    // The name as it is shown: tcp://HOST:PORT, IPv6 in brackets.
    std::string Text() const;
};
// The address, or the message that says what is wrong, unless the text is
// exactly tcp://HOST:PORT or rfc2217://HOST:PORT with a port from 1 to 65535.
Result<LineAddress, std::string> ParseLineAddress(std::string_view text);

}  // namespace qh
