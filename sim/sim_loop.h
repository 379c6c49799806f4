#pragma once
// The simulator's event loop on the master side of the pseudo-terminal.

#include "sim/sim_options.h"

namespace qh::sim {

// Answers requests on masterFd until SIGINT or SIGTERM (or --exit-after).
// Returns the process exit code.
int RunSimulator(const SimOptions& options, int masterFd);

}  // namespace qh::sim
