#pragma once
// Sets a terminal to any baud rate, 14400 included (no Bnnn constant for it),
// as a serial library does.

namespace qh::sim::test {

bool SetLineRate(int terminalFd, unsigned baud);

}  // namespace qh::sim::test
