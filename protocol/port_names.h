#pragma once
// How a numbered port is named ("COM3", any case) and where COMn leads on a
// system without COM ports.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/endpoint.h"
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
    bool rs485 = false;    // its RS-485 mark is there (PortRs485MarkPath)
};
std::string PortEntryPath(int number, std::string_view settingsFolder);
// A file beside the entry, <entry>.rs485, whose presence opens the entry's
// device in RS-485 mode. Kept apart, the link stays as every version reads it.
std::string PortRs485MarkPath(int number, std::string_view settingsFolder);

// A link whose text is a URL but no network line: opening its port fails so.
struct UnusableLink {
    std::string text;
    std::string why;  // as ParseNetworkLine says it
};
Result<Endpoint, UnusableLink> EndpointForPortEntry(int number, std::string_view settingsFolder,
                                                   const PortEntryFacts& entry);

}  // namespace qh
