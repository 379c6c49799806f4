// A network line's connects on a virtual clock: given up past their limit,
// tried again after the backoff, and told apart from the first one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/redial.h"

namespace qh {
namespace {

using Do = Redial::Step::Do;

// What happens to the line, at a time in ms from the start.
struct Event {
    int atMs;
    enum What { Open, Connected, Broke, Woke } what;
    Do expected = Do::Nothing;
    std::optional<int> wakeAtMs;  // when the driver is to call again
};

SteadyTime At(int ms) { return SteadyTime{} + std::chrono::milliseconds(ms); }

void Play(const std::vector<Event>& events, const std::string& name) {
    Redial redial(5000);
    for (const Event& e : events) {
        Redial::Step step;
        switch (e.what) {
        case Event::Open: step = redial.Open(At(e.atMs)); break;
        case Event::Connected: (void)redial.Connected(); continue;
        case Event::Broke: step = redial.Broke(At(e.atMs)); break;
        case Event::Woke: step = redial.Woke(At(e.atMs)); break;
        }
        EXPECT_EQ(step.what, e.expected) << name << " at " << e.atMs;
        EXPECT_EQ(step.wakeAt, e.wakeAtMs ? std::optional(At(*e.wakeAtMs)) : std::nullopt) << name << " at " << e.atMs;
    }
}

TEST(Redial, ConnectsGivesUpAndTriesAgainOnTheBackoff) {
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"connected at once, then nothing to do",
         {{0, Event::Open, Do::Connect, 5000}, {10, Event::Connected}, {6000, Event::Woke, Do::Nothing, {}}}},
        {"a silent server is given up at the limit, then tried 0.5 s later",
         {{0, Event::Open, Do::Connect, 5000},
          {4999, Event::Woke, Do::Nothing, 5000},
          {5000, Event::Woke, Do::GiveUp, 5500},
          {5200, Event::Woke, Do::Nothing, 5500},
          {5500, Event::Woke, Do::Connect, 10500}}},
        {"refusals are tried again ever later, at most 5 s apart",
         {{0, Event::Open, Do::Connect, 5000},
          {1, Event::Broke, Do::Nothing, 501},
          {501, Event::Woke, Do::Connect, 5501},
          {502, Event::Broke, Do::Nothing, 1502},
          {1502, Event::Woke, Do::Connect, 6502},
          {1503, Event::Broke, Do::Nothing, 3503},
          {3503, Event::Woke, Do::Connect, 8503},
          {3504, Event::Broke, Do::Nothing, 7504},
          {7504, Event::Woke, Do::Connect, 12504},
          {7505, Event::Broke, Do::Nothing, 12505}}},
        {"once connected, the next break is tried after 0.5 s again",
         {{0, Event::Open, Do::Connect, 5000},
          {1, Event::Broke, Do::Nothing, 501},
          {501, Event::Woke, Do::Connect, 5501},
          {600, Event::Connected},
          {9000, Event::Broke, Do::Nothing, 9500}}},
    };
    for (const auto& c : cases) Play(c.events, c.name);
}

TEST(Redial, OnlyAConnectAfterTheFirstIsAReconnection) {
    Redial redial(5000);
    (void)redial.Open(At(0));
    EXPECT_FALSE(redial.Connected());
    (void)redial.Broke(At(100));
    EXPECT_FALSE(redial.Connected()) << "no connect is under way while waiting";
    (void)redial.Woke(At(600));
    EXPECT_TRUE(redial.Connected());
    redial.Close();
    EXPECT_EQ(redial.Woke(At(99999)).what, Do::Nothing);
    EXPECT_FALSE(redial.Broke(At(99999)).wakeAt) << "a closed line is not tried again";
}

}  // namespace
}  // namespace qh
