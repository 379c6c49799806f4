// When a broken network line is tried again.
#include <gtest/gtest.h>

#include <vector>

#include "engine/reconnect_backoff.h"

namespace qh {
namespace {

TEST(ReconnectBackoff, DoublesToFiveSecondsAndStartsOverOnceConnected) {
    ReconnectBackoff backoff;
    std::vector<int> waits;
    for (int i = 0; i < 6; ++i) waits.push_back(backoff.NextMs());
    EXPECT_EQ(waits, (std::vector<int>{500, 1000, 2000, 4000, 5000, 5000}));
    backoff.Connected();
    EXPECT_EQ(backoff.NextMs(), 500);
    EXPECT_EQ(backoff.NextMs(), 1000);
}

}  // namespace
}  // namespace qh
