#pragma once
// Exit codes of qh7421d-cli, the same for every subcommand; the rooms below
// report failures in their own terms, turned into codes here. The --help
// table is cli/exit_code_help.h.

#include "engine/result.h"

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

constexpr int ExitCodeFor(FailureKind kind) {
    switch (kind) {
    case FailureKind::Usage: return kExitUsage;
    case FailureKind::Line: return kExitPort;
    case FailureKind::NoReply: return kExitNoReply;
    case FailureKind::Output: return kExitFile;
    case FailureKind::NoData: return kExitNoData;
    case FailureKind::NoneFound: return kExitNoneFound;
    case FailureKind::Broker: return kExitBroker;
    case FailureKind::BrokerAuth: return kExitBrokerAuth;
    }
    return kExitUsage;
}

}  // namespace qh
