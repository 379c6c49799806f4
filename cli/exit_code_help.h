#pragma once
// The exit-code table of qh7421d-cli's --help; the codes themselves are in
// cli/exit_codes.h.

#include "cli/exit_codes.h"

namespace qh::cli {

// The lines of the exit-code table for --help.
const char* ExitCodeHelp();

}  // namespace qh::cli
