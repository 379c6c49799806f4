#pragma once
// Exit codes of qh7421d-cli, the same for every subcommand. They sit at the
// bottom of the command line's rooms because each room reports its failures
// in them (a refused file, an unreachable broker, a port that will not open);
// the --help table is cli/exit_code_help.h.

namespace qh {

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

}  // namespace qh
