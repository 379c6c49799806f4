#pragma once
// Exit codes of qh7421d-cli, the same for every subcommand (listed in --help).

namespace qh::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitNoReply = 1,      // no reply or a bad one; the message names the outcome
    kExitUsage = 2,        // bad command line; the message names the option
    kExitPort = 3,         // the port cannot be opened (missing, busy, no permission)
    kExitFile = 4,         // a file cannot be read or written
    kExitNoneFound = 5,    // scan: no sensor answered
    kExitBroker = 6,       // MQTT: the broker cannot be reached
    kExitBrokerAuth = 7,   // MQTT: the broker refused the credentials
    kExitNoData = 8,       // plot: the log holds no readable row
};

// The lines of the exit-code table for --help.
const char* ExitCodeHelp();

}  // namespace qh::cli
