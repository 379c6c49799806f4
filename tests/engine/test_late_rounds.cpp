// Rounds that run over their interval, as the engine hands them to its
// outputs and the tally says them at the end, on a virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "engine/bus_tally.h"
#include "engine/poll_delivery.h"
#include "engine/poll_engine.h"

namespace qh {
namespace {

using std::chrono::milliseconds;

SteadyTime At(std::int64_t ms) { return SteadyTime{} + milliseconds(ms); }

struct Recorded : PollSink {
    std::vector<PollRecord> records;
    RunResult Record(const PollRecord& record) override {
        records.push_back(record);
        return {};
    }
};

// Three devices every 100 ms; each poll takes pollMs[round] and is timed out.
std::vector<PollRecord> RunRounds(const std::vector<int>& pollMs, BusTally& tally) {
    Recorded recorded;
    std::vector<PollDevice> devices(3);
    for (std::size_t i = 0; i < devices.size(); ++i) devices[i].address = static_cast<std::uint8_t>(i + 1);
    PollEngine engine(PollLine{}, devices, PollPlan{100, static_cast<std::int64_t>(pollMs.size()), std::nullopt});
    PollDelivery delivery(engine, {&tally, &recorded});
    std::int64_t now = 0;
    std::size_t round = 0;
    PollStep step = engine.Start(At(now));
    while (step.what != PollStep::Do::Done) {
        if (step.what == PollStep::Do::Wait) {
            now = std::max<std::int64_t>(now, std::chrono::duration_cast<milliseconds>(step.until - SteadyTime{}).count());
            step = engine.Woke(At(now));
            ++round;
            continue;
        }
        now += pollMs[round];
        step = delivery.PollEnded(now, ExchangeResult{}, At(now));
    }
    return recorded.records;
}

TEST(LateRounds, TheFirstPollOfALateRoundSaysByHowMuchAndTheSummaryCountsThem) {
    BusTally tally;
    // Rounds of 3 x 20, 3 x 40 (ends 220: round 2 is 20 ms late), 3 x 50
    // (starts 220, ends 370: round 3 is 70 ms late), 3 x 10 (on time again).
    const std::vector<PollRecord> records = RunRounds({20, 40, 50, 10, 10}, tally);
    ASSERT_EQ(records.size(), 15u);
    std::vector<std::int64_t> late;
    for (const PollRecord& record : records) late.push_back(record.roundLateMs);
    EXPECT_EQ(late, (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 20, 0, 0, 70, 0, 0, 0, 0, 0}));
    EXPECT_EQ(tally.LateRounds(), 2);
    EXPECT_EQ(tally.LongestLateMs(), 70);
    const std::string summary = tally.Summary();
    EXPECT_NE(summary.find("\nrounds late: 2 (the latest by 70 ms): the devices took longer than the interval\n"),
              std::string::npos)
        << summary;
}

TEST(LateRounds, OnTimeRoundsAddNothingToTheSummary) {
    BusTally tally;
    (void)RunRounds({20, 20, 20}, tally);
    EXPECT_EQ(tally.LateRounds(), 0);
    EXPECT_EQ(tally.Summary().find("rounds late"), std::string::npos) << tally.Summary();
    EXPECT_EQ(LateRoundsText(0, 0), "");
}

}  // namespace
}  // namespace qh
