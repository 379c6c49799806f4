#pragma once
// A network line's peer that stops reading, or floods us: what a line keeps
// queued for it and takes from it in one go stay bounded, on both roads.
// Without I/O: each road measures its own queue and asks here.

#include <cstdint>

#include "engine/limits.h"

namespace qh {

// The most bytes a line keeps queued for its peer (beyond what the system
// has taken). A request or a Telnet answer is a few bytes: a queue this
// long means the peer reads nothing.
inline constexpr std::int64_t kMostQueuedBytes = 4096;

// How long the rest of a Telnet answer already begun may wait for the peer
// to take it, where a line writes straight to the system; an answer that
// does not fit the queue is never begun.
inline constexpr int kAnswerWaitMs = 100;

// The most bytes taken from the peer at one wake, so that a flood is parsed
// in slices and the schedule's timers and the stop are heard between them.
inline constexpr std::int64_t kMostReadBytes = 64 * 1024;
// After a full slice the next waits this long, so that a flood gets a share
// of the time, not all of it. A line that reads only while a reply is
// awaited (the plain road's) spends no more than those waits on a flood.
inline constexpr int kFloodPauseMs = 10;
// Paced so, a line still takes ten times what the fastest serial line
// carries (8N1: ten bits a byte).
static_assert(kMostReadBytes * 1000 / kFloodPauseMs >= 10 * (kHighestBaud / 10));

// What a line says of bytes it did not queue: a request fails with it, an
// answer is dropped.
inline constexpr const char* kPeerNotReadingText = "the device server reads nothing of what waits for it";

// Whether `size` more bytes fit behind `queued` already waiting (a queue
// the system cannot tell counts as empty).
constexpr bool FitsQueue(std::int64_t queued, std::int64_t size) {
    return size >= 0 && size <= kMostQueuedBytes - (queued > 0 ? queued : 0);
}

}  // namespace qh
