#pragma once
// The baud rate a terminal is set to. The slave side of a pseudo-terminal
// keeps the settings of the program that opened it, so the simulator learns
// from it the rate the tool is sending at.

#include <optional>

namespace qh::sim {

// Nothing when the settings cannot be read.
std::optional<unsigned> LineRate(int terminalFd);

}  // namespace qh::sim
