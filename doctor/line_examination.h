#pragma once
// A line examined as a technician would by trial, in one run of bounded
// time: whether it opens, at which rate and address sensors answer, whether
// the adapter echoes and stray bytes come, and how long a round trip takes
// beside the wire's own time.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "doctor/line_findings.h"
#include "protocol/endpoint.h"

namespace qh {

// What only the system knows of a local port (empty on others).
struct PortFacts {
    std::function<std::optional<std::string>(const std::string& device)> holder;       // "pid 1234 (minicom)"
    std::function<std::optional<int>(const std::string& device)> latencyTimerMs;
    // Of the open terminal's descriptor; nothing: cannot tell.
    std::function<std::optional<bool>(int terminal)> rs485Offered;
};

struct ExaminationAsk {
    Endpoint line;
    std::string port;                      // as the user named it
    std::optional<std::int32_t> baud;      // nothing: the usual rates are tried
    std::optional<std::uint8_t> address;   // nothing: whoever answers
    std::optional<int> timeoutMs;          // per attempt; nothing: generous for the slowest adapters
    int limitMs = 10000;                   // the whole examination
    int reads = 5;
};

// The rates tried when none is given, the likeliest first.
inline constexpr std::int32_t kDoctorRates[] = {9600, 19200, 4800, 2400, 38400, 57600, 115200, 1200};

LineFindings ExamineLine(const ExaminationAsk& ask, const PortFacts& facts);

}  // namespace qh
