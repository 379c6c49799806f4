#pragma once
// The options `read` and `poll` take, in the order --help lists them. The
// commands' parser and the plain road both read these tables.

#include <string>

#include "options/option_spec.h"

namespace qh {

// Single: --address takes one device; List: also a list of them (poll).
enum class AddressForm { Single, List };

// --port, --baud, --address, --timeout, --retries, --rs485.
OptionTable ConnectionOptions(AddressForm form = AddressForm::Single);
// --rs485 alone, for the commands that take only some of those.
OptionSpec Rs485Option();
// --port: a COM port, a device path or a line behind the network, for every command.
OptionSpec PortOption();
// --gap, --settle: the quiet the line's devices need around each request.
OptionTable PauseOptions();
// --start, --length, --temp-offset, --hum-offset: the query and its corrections.
OptionTable QueryOptions();
// --interval, --count, --duration.
OptionTable ScheduleOptions();
// --json.
OptionSpec JsonOption();

// What `read` and `poll` take (poll's outputs aside).
OptionTable ReadOptions();
OptionTable PollOptions();

// The lines --help adds below the options: where the defaults come from.
std::string ConnectionHelp();

}  // namespace qh
