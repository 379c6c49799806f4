#include "options/scan_options.h"

#include "engine/limits.h"
#include "engine/scan_probes.h"
#include "options/command_options.h"
#include "protocol/port_names.h"

namespace qh {

namespace {

std::string Number(std::int64_t value) { return std::to_string(value); }

}  // namespace

OptionTable ScanOptions() {
    // The rates the window offers, in its order.
    const std::string bauds = "4800,9600,14400,19200";
    const std::string addresses = Number(kLowestDeviceAddress) + '-' + Number(kHighestDeviceAddress);
    return {
        PortOption(),
        {"bauds", ValueKind::Text, "LIST", "Rates to try, in order (default " + bauds + ").", 0, 0, 0, bauds},
        {"baud", ValueKind::Text, "N", "Try this one rate only."},
        {"addresses", ValueKind::Text, "LIST",
         "Addresses to sweep, " + Number(kLowestDeviceAddress) + " to " + Number(kHighestDeviceAddress) +
             ": a list with ranges such as 1,5,10-20 (default " + addresses + ").",
         0, 0, 0, addresses},
        {"address", ValueKind::Text, "N", "Sweep this one address only."},
        {"timeout", ValueKind::Whole, "MS", "Wait per probe in ms, 1 to " + Number(kLongestTimeoutMs) + " (default: see below).",
         1, kLongestTimeoutMs, 0},
        OptionNamed(ConnectionOptions(), "retries"),
        OptionNamed(PauseOptions(), "gap"),
        OptionNamed(PauseOptions(), "settle"),
        Rs485Option(),
        {"full", ValueKind::Flag, "", "Sweep the addresses at every rate, whatever the first probe saw."},
        {"json", ValueKind::Flag, "", "Print the sensors found as a JSON list."},
    };
}

std::string ScanHelp() {
    return "At each rate the read-address request goes first; every sensor answers it,\n"
           "whatever its address. One clean reply: that sensor is found, and the rate is\n"
           "done. Garbled bytes: several sensors answered at once, so every address of\n"
           "--addresses is asked for one register; any sound reply, an exception\n"
           "included, is a sensor. Silence: nobody at that rate (--full sweeps anyway).\n"
           "\n"
           "Each probe waits the wire time of the 8-byte request at the rate plus " +
           Number(kProbeTurnaroundMs) + " ms\nfor the sensor to begin its reply (" + Number(ProbeTimeoutMs(9600)) +
           " ms at 9600 baud); raise --timeout for\n"
           "slow sensors or adapters that hold bytes back. A reply that has begun is\n"
           "always read to its end. A probe without a sound reply is asked again\n"
           "--retries times. On tcp:// and rfc2217:// each probe waits " +
           Number(kProbeNetworkMs) +
           " ms more for\n"
           "the network; across rates, rfc2217:// sets the remote port's rate and tcp://\n"
           "cannot (the device server's rate is fixed).\n\n"
           "The result goes to stdout: a table of address and baud, or with --json a\n"
           "list such as [{\"address\":1,\"baud\":9600}]. On a terminal, a progress line is\n"
           "drawn on stderr while it runs; piped or redirected, the run is quiet.\n\n"
           "Without --port, the port saved by the window in \"comm.set\" is used. The line\n"
           "is always 8 data bits, no parity, 1 stop bit.\n";
}

}  // namespace qh
