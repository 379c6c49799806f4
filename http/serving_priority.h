#pragma once
// The listener's threads yield to the poll loop: on a busy machine a scrape
// waits a little longer, a poll never does.

namespace qh {

// Lowers the calling thread's scheduling priority (nice 10 on Linux, below
// normal on Windows). Best effort: a refusal leaves the thread as it was.
void LowerThisThreadsPriority();

}  // namespace qh
