#pragma once
// The options `scan` takes, in the order --help lists them, and the lines
// its --help adds below them.

#include <string>

#include "options/option_spec.h"

namespace qh {

// --port, --bauds, --baud, --addresses, --address, --timeout, --retries,
// --gap, --settle, --rs485, --full, --json.
OptionTable ScanOptions();

// How a scan goes, how long its probes wait, and where its result goes.
std::string ScanHelp();

}  // namespace qh
