#pragma once
// Running the event loop from a test: waiting with a deadline, letting time
// pass, and reading the process CPU time.

#include <QtGlobal>
#include <functional>

namespace qh::test {

// Runs the event loop until done() is true or timeoutMs passed; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for about ms milliseconds.
void RunEventLoopFor(int ms);

// User plus system CPU seconds used by this process so far.
double ProcessCpuSeconds();

}  // namespace qh::test
