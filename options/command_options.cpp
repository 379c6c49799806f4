#include "options/command_options.h"

#include "engine/exchange_rules.h"
#include "engine/limits.h"
#include "protocol/port_names.h"

namespace qh {

namespace {

std::string Number(std::int64_t value) { return std::to_string(value); }

OptionTable Joined(std::initializer_list<OptionTable> parts) {
    OptionTable all;
    for (const OptionTable& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

OptionSpec PortOption() {
    return OptionSpec{"port", ValueKind::Text, "COMn|PATH|URL",
         "The serial port: COM1 to COM" + Number(kHighestPortNumber) +
             " as the window numbers them, a device path, or a line behind the network: "
         "tcp://HOST:PORT (a device server's raw TCP port), rfc2217://HOST:PORT (Telnet, the remote port's rate set "
         "from here) or modbus-tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by default; the address is the unit "
         "id)."};
}

OptionTable ConnectionOptions(AddressForm form) {
    OptionSpec address{"address", ValueKind::Whole, "N", "Bus address of the device, 1 to " + Number(kHighestDeviceAddress) + " (default 1).", 1,
                       kHighestDeviceAddress, 1};
    if (form == AddressForm::List) {
        address.valueName = "LIST";
        address.help = "Bus address of the device, 1 to " + Number(kHighestDeviceAddress) + " (default 1), or a list of devices on the line such as "
                       "1,5,9 or 1-10, asked in turn.";
    }
    return {
        PortOption(),
        {"baud", ValueKind::Whole, "N",
         "Baud rate (usually 4800, 9600, 14400 or 19200). On tcp:// the device server sets the rate, on "
         "modbus-tcp:// the gateway; --baud then only gives the wire times the default timeout is computed from.",
         1, kHighestBaud, 9600},
        address,
        {"timeout", ValueKind::Whole, "MS",
         "Wait at most MS ms for a reply, 1 to " + Number(kLongestTimeoutMs) + " (default: the wire time of request and reply at the baud rate "
         "plus " + Number(kTurnaroundMs) + " ms, plus " + Number(kNetworkAllowanceMs) +
             " ms on tcp:// and rfc2217:// for the network). On those, connecting may also take MS ms (default " +
             Number(kConnectWaitMs) + " ms).",
         1, kLongestTimeoutMs, 0},
        {"retries", ValueKind::Whole, "N", "Ask again up to N times after no or a bad reply, 0 to " + Number(kMostRetries) + " (default 0).", 0,
         kMostRetries, 0},
        Rs485Option(),
    };
}

OptionSpec Rs485Option() {
    return {"rs485", ValueKind::Flag, "",
            "Open the serial port in RS-485 mode: its driver switches the transceiver by RTS, on while sending "
            "(Linux: the kernel's RS-485 mode; Windows: RTS toggling). Where the driver has no such mode, opening "
            "fails. A port mapped with \"ports map COMn DEVICE --rs485\" opens so without it. Not on a line behind "
            "the network."};
}

OptionTable PauseOptions() {
    return {
        {"gap", ValueKind::Whole, "MS",
         "Keep the line quiet for MS ms from the end of each exchange (the reply's last byte, or a wait that ran "
         "out) to the next request, retries included, 0 to " + Number(kLongestGapMs) +
             " (default 0): for devices that cannot take requests back to back.",
         0, kLongestGapMs, 0},
        {"settle", ValueKind::Whole, "MS",
         "Wait MS ms after the line is opened (and after each reconnect of a line behind the network) before the "
         "first request, 0 to " + Number(kLongestSettleMs) +
             " (default 0): for devices that need time after power-up, or adapters that glitch when opened.",
         0, kLongestSettleMs, 0},
    };
}

OptionTable QueryOptions() {
    return {
        {"start", ValueKind::Whole, "N",
         "Start address of the registers, 0 to 255 (default 0). As in the window, the first register read always "
         "shows as the temperature.",
         0, 255, 0},
        {"length", ValueKind::Whole, "N", "Registers to read, 1 or 2 (default 2: temperature and humidity).", 1, 2, 2},
        {"temp-offset", ValueKind::Decimal, "X", "Correction added to a non-negative temperature, such as -0.5 (default 0)."},
        {"hum-offset", ValueKind::Decimal, "X", "Correction added to a non-negative humidity, such as 2 (default 0)."},
    };
}

OptionTable ScheduleOptions() {
    return {
        {"interval", ValueKind::Whole, "MS",
         "Start a poll every MS ms, " + Number(kShortestIntervalMs) + " to " + Number(kLongestIntervalMs) +
             " (default 1000).",
         kShortestIntervalMs, kLongestIntervalMs, 1000},
        {"count", ValueKind::Whole, "N", "Stop after N polls.", 1, 1'000'000'000, 0},
        {"duration", ValueKind::Duration, "TIME", "Stop after a time such as 90s, 10m or 2h."},
    };
}

OptionSpec JsonOption() { return {"json", ValueKind::Flag, "", "Print one JSON object instead of the human line."}; }

OptionTable ReadOptions() { return Joined({ConnectionOptions(), PauseOptions(), QueryOptions(), {JsonOption()}}); }

OptionTable PollOptions() {
    return Joined({ConnectionOptions(AddressForm::List), PauseOptions(), QueryOptions(), ScheduleOptions()});
}

std::string ConnectionHelp() {
    return "Without --port or --baud, the port and baud rate saved by the window in \"comm.set\" are used\n"
           "(a saved rate of 0 means 9600; without comm.set --baud defaults to 9600). The line is always\n"
           "8 data bits, no parity, 1 stop bit. A reply that has begun is always read to its end: the\n"
           "device may pause up to " +
           Number(kTurnaroundMs) + " ms plus the wire time of the missing bytes between bytes.\n";
}

}  // namespace qh
