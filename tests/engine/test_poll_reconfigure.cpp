// A reload's new devices and schedule taken by the engine between rounds,
// on a virtual clock: the round under way ends with the devices it began
// with, the next starts when it was due with the new set, and no poll is
// lost or asked twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/poll_engine.h"

namespace qh {
namespace {

using std::chrono::milliseconds;

SteadyTime At(std::int64_t ms) { return SteadyTime{} + milliseconds(ms); }
std::int64_t Ms(SteadyTime t) { return std::chrono::duration_cast<milliseconds>(t - SteadyTime{}).count(); }

std::vector<PollDevice> Devices(const std::vector<int>& addresses) {
    std::vector<PollDevice> devices;
    for (const int address : addresses) devices.push_back({static_cast<std::uint8_t>(address), {}, {}});
    return devices;
}

// When the reload comes: before the poll numbered `beforePoll` (from 0)
// is asked, or while the run waits before round `inWait`.
struct Reload {
    std::optional<int> beforePoll;
    std::optional<int> inWait;
    std::vector<int> addresses;
    int intervalMs = 100;
};

// Each poll takes 10 ms and is answered; "T:A" for each poll (its request's
// time and the device), "|" where the outputs are told of the new set.
std::string Polls(const std::vector<int>& addresses, int rounds, const Reload& reload) {
    PollLine line;
    line.timeoutMs = 30;
    PollEngine engine(line, Devices(addresses), PollPlan{100, rounds, std::nullopt});
    const auto setup = [&] {
        return PollSetup{line, Devices(reload.addresses), PollPlan{reload.intervalMs, rounds, std::nullopt}};
    };
    std::string log;
    std::int64_t now = 0;
    int polls = 0;
    int waits = 0;
    PollStep step = engine.Start(At(now));
    while (step.what != PollStep::Do::Done && polls < 100) {
        if (step.what == PollStep::Do::Wait) {
            if (reload.inWait && ++waits == *reload.inWait && engine.Reconfigure(setup())) log += "| ";
            now = std::max(now, Ms(step.until));
            step = engine.Woke(At(now));
            continue;
        }
        if (reload.beforePoll && polls == *reload.beforePoll && engine.Reconfigure(setup())) log += "| ";
        const ExchangeOrder order = engine.Order(step);
        ExchangeResult result;
        result.outcome = ReplyOutcome::Answered;
        result.endedAt = At(now + 10);
        const std::optional<PollRecord> record = engine.PollEnded(now, result);
        ++polls;
        log += std::to_string(now) + ":" + std::to_string(static_cast<int>(order.request.unit)) + " ";
        now += 10;
        step = engine.Delivered({}, At(now));
        if (step.reconfigured) log += "| ";
    }
    if (!log.empty()) log.pop_back();
    return log;
}

TEST(PollReconfigure, TheNewSetFromTheNextRoundWithNoPollLostOrDoubled) {
    struct Case {
        const char* name;
        std::vector<int> addresses;
        int rounds;
        Reload reload;
        std::string polls;
    };
    const Case cases[] = {
        {"during a round: it ends with the old devices, the next round has the new ones on time",
         {1, 2}, 3, {1, std::nullopt, {1, 3}},
         "0:1 10:2 | 100:1 110:3 200:1 210:3"},
        {"before a round's first poll, in the middle of the run",
         {1, 2}, 3, {2, std::nullopt, {2}},
         "0:1 10:2 100:1 110:2 | 200:2"},
        {"while waiting: taken at once, the round due keeps its time",
         {1, 2}, 3, {std::nullopt, 1, {3, 4, 5}},
         "0:1 10:2 | 100:3 110:4 120:5 200:3 210:4 220:5"},
        {"a new interval: the round due keeps its time, the ones after are the new interval apart",
         {1}, 4, {std::nullopt, 1, {1}, 250},
         "0:1 | 100:1 350:1 600:1"},
        {"during the first round: taken as it ends",
         {1, 2, 3}, 2, {0, std::nullopt, {9}},
         "0:1 10:2 20:3 | 100:9"},
        {"during the last round: the run ends as planned",
         {1, 2}, 2, {3, std::nullopt, {5}},
         "0:1 10:2 100:1 110:2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Polls(c.addresses, c.rounds, c.reload), c.polls) << c.name;
}

TEST(PollReconfigure, ALaterReloadDuringTheSameRoundReplacesTheOneHeld) {
    PollLine line;
    line.timeoutMs = 30;
    PollEngine engine(line, Devices({1, 2}), PollPlan{100, 2, std::nullopt});
    PollStep step = engine.Start(At(0));
    EXPECT_FALSE(engine.Reconfigure({line, Devices({7}), PollPlan{100, 2, std::nullopt}}));
    EXPECT_FALSE(engine.Reconfigure({line, Devices({8}), PollPlan{100, 2, std::nullopt}}));
    std::vector<int> asked;
    std::int64_t now = 0;
    while (step.what != PollStep::Do::Done) {
        if (step.what == PollStep::Do::Wait) {
            now = Ms(step.until);
            step = engine.Woke(At(now));
            continue;
        }
        asked.push_back(engine.Order(step).request.unit);
        ExchangeResult result;
        result.outcome = ReplyOutcome::Answered;
        ASSERT_TRUE(engine.PollEnded(now, result));
        now += 10;
        step = engine.Delivered({}, At(now));
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 8}));
}

}  // namespace
}  // namespace qh
