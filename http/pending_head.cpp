/*
 * Carries one connection's head on by whatever has arrived, from the handshake to the scan's
 * verdict, and can be called again after each Waiting.
 */
#include "http/pending_head.h"

#include <algorithm>

namespace qh {

Arrival ReadArrived(PendingHead& head) {
    if (const IoResult opened = head.channel->Open(); opened != IoResult::Done)
        return opened == IoResult::Again ? Arrival::Waiting : Arrival::Gone;
    char chunk[4096];
    for (;;) {
        const Io got = head.channel->Receive(chunk, sizeof chunk);
        if (got.result == IoResult::Again) return Arrival::Waiting;
        if (got.result != IoResult::Done) return Arrival::Gone;
        const std::string_view piece(chunk, got.bytes);
        if (head.idle) {
            head.idle = false;
            // The first byte ends the idle state, and min lets the deadline only come nearer,
            // never move out.
            head.deadline = std::min(head.deadline, std::chrono::steady_clock::now() + head.headTime);
        }
        const HeadVerdict verdict = head.scan.Take(piece);
        // The whole piece is kept, so bytes after the head's end are not lost.
        head.bytes.append(piece);
        if (verdict == HeadVerdict::Whole) return Arrival::Whole;
        if (verdict != HeadVerdict::NeedMore) return Arrival::TooLarge;
    }
}

}  // namespace qh
