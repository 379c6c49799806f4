// What a network line queues for a peer that reads nothing, as both roads
// ask it: whole offers that fit, none past the bound.
#include <gtest/gtest.h>

#include "engine/peer_backlog.h"

namespace qh {
namespace {

struct Offer {
    const char* name;
    std::int64_t queued;
    std::int64_t size;
    bool fits;
};

TEST(PeerBacklog, OffersFitWholeOrNotAtAll) {
    const Offer offers[] = {
        {"an answer on an empty queue", 0, 3, true},
        {"the whole bound at once", 0, kMostQueuedBytes, true},
        {"a batch longer than the bound, even alone", 0, kMostQueuedBytes + 1, false},
        {"the last bytes that fit", kMostQueuedBytes - 3, 3, true},
        {"one byte too many", kMostQueuedBytes - 2, 3, false},
        {"a queue already full", kMostQueuedBytes, 1, false},
        {"a queue the system holds past the bound", 3 * kMostQueuedBytes, 1, false},
        {"a queue the system cannot tell", -1, 8, true},
    };
    for (const Offer& o : offers) EXPECT_EQ(FitsQueue(o.queued, o.size), o.fits) << o.name;
}

}  // namespace
}  // namespace qh
