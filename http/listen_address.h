#pragma once
// Where the HTTP listener listens: "127.0.0.1:9421", "[::1]:9421",
// "0.0.0.0:9421" or a host name and a port, read once where it comes in.

#include <string>
#include <string_view>

#include "engine/result.h"

namespace qh {

struct ListenAddress {
    std::string host;  // an IPv4 or IPv6 address (without brackets) or a host name
    int port = 0;      // 1 to 65535
};

// Why `text` names no address to listen on (Usage).
[[nodiscard]] Result<ListenAddress, Failure> ParseListenAddress(std::string_view text);

// Whether only this machine can reach it: 127.0.0.0/8, ::1 or "localhost".
bool IsLoopback(const ListenAddress& address);

// "127.0.0.1:9421", "[::1]:9421", "localhost:9421"; with `port` in place of the configured one.
std::string ListenAddressText(const ListenAddress& address);
std::string ListenAddressText(const ListenAddress& address, int port);

}  // namespace qh
