#pragma once
// The exit-code table of qh7421d-cli's --help; the codes themselves are in
// plain/exit_codes.h.

#include "plain/exit_codes.h"

namespace qh::cli {

// The lines of the exit-code table for --help.
const char* ExitCodeHelp();

}  // namespace qh::cli
