#pragma once
// Writing a whole request to a descriptor opened without blocking (a
// terminal or a socket): what the system cannot take yet is waited for until
// a deadline, and a stop gives up at once, so no write outlasts its exchange.

#include <cstdint>
#include <span>
#include <string>

#include "engine/exchange.h"
#include "protocol/result.h"

namespace qh {

struct WriteFault {
    std::string why;
    bool stopped = false;  // the stop came first
};

enum class Descriptor : std::uint8_t { Terminal, Socket };

// The system's words for `error` (errno) on such a descriptor; a socket the
// peer ended or reset is worded as the Qt road words it.
std::string DescriptorError(Descriptor kind, int error);

// -1 for `stopFd`: none.
Result<void, WriteFault> WriteAll(int fd, Descriptor kind, std::span<const std::uint8_t> bytes, SteadyTime until,
                                  int stopFd);

}  // namespace qh
