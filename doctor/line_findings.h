#pragma once
// What an examination of a line found, as numbers and kinds: the report
// (doctor_report.h) turns them into words and the settings to use.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qh {

enum class LineKind : std::uint8_t { Serial, Tcp, Rfc2217, ModbusTcp };

enum class Opening : std::uint8_t {
    Opened,
    Missing,      // no such device
    Busy,         // another program holds it
    Permission,   // the user may not open it
    Unreachable,  // a network line that does not connect
    Other,
};

enum class Rs485Offer : std::uint8_t {
    NotAsked,     // not a local serial line, or not on Linux
    Offered,      // the driver has the kernel's RS-485 mode
    NotOffered,   // it has none: the adapter must switch direction by itself
};

struct LineFindings {
    std::string port;      // as the user named it
    std::string line;      // the endpoint it leads to, as shown
    LineKind kind = LineKind::Serial;
    Opening opening = Opening::Opened;
    std::string openError;               // with an opening other than Opened
    std::optional<std::string> holder;   // with Busy: "pid 1234 (minicom)"
    std::optional<double> connectMs;     // a network line's connect

    std::vector<std::int32_t> ratesTried;  // in the order asked; none on Modbus TCP
    std::optional<std::int32_t> baud;      // where a sensor answered
    std::vector<std::uint8_t> addresses;   // the sensors that answered there
    bool garbled = false;                  // several talked at once

    bool echo = false;                     // the adapter sends the request back
    std::size_t mostStrayBytes = 0;        // before a reply
    int repliesWithStrayBytes = 0;

    int readsAsked = 0;
    int readsAnswered = 0;
    std::vector<double> roundTripsMs;      // of the reads answered
    double wireMs = 0;                     // request and reply on the wire at the rate
    std::optional<int> latencyTimerMs;     // a USB adapter's, where the system tells
    Rs485Offer rs485 = Rs485Offer::NotAsked;
    std::optional<std::string> lineFailed; // the line failed during the examination: why
    bool outOfTime = false;                // the examination's time ran out first
    double elapsedMs = 0;
};

}  // namespace qh
