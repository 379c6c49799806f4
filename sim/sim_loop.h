#pragma once
// The simulator's event loop on the master side of the pseudo-terminal.

#include "process/stop_signals.h"
#include "sim/pseudo_terminal.h"
#include "sim/sim_options.h"

namespace qh::sim {

// Answers requests on the pseudo-terminal until SIGINT or SIGTERM (caught by
// `signals` from its making on) or the end of --exit-after. Returns the process exit code.
int RunSimulator(const SimOptions& options, const PseudoTerminal& pty, const StopSignals& signals);

}  // namespace qh::sim
