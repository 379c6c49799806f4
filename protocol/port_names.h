#pragma once
// How a port is named on a command line or in a port's link: "COM3" (any
// case) for a numbered port, SCHEME:// for a line behind the network.

#include <optional>
#include <string_view>

namespace qh {

// "COM3" -> 3, "com004" -> 4; nothing for anything else (up to six digits).
std::optional<int> ComPortNumber(std::string_view text);

// Whether `text` begins with [A-Za-z][A-Za-z0-9+.-]*://
bool HasUrlScheme(std::string_view text);

}  // namespace qh
