// A poll's record on its way from the engine to the outputs, as both roads'
// drivers hand it on: in order to each output, the run ended by a refusal or
// a local line failure, and every output finished once at the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/poll_delivery.h"

namespace qh {
namespace {

using std::chrono::milliseconds;

SteadyTime At(std::int64_t ms) { return SteadyTime{} + milliseconds(ms); }

// Keeps what it is given; refuses the record numbered refuseAt (from 0) and
// fails its finish when asked to.
struct Output : PollSink {
    std::vector<std::int64_t> times;
    int finishes = 0;
    std::optional<std::size_t> refuseAt;
    std::optional<Failure> finishFailure;
    RunResult Record(const PollRecord& record) override {
        if (refuseAt && times.size() == *refuseAt) return Failed{Failure{FailureKind::Output, "disk full"}};
        times.push_back(record.timeMs);
        return {};
    }
    RunResult Finish() override {
        ++finishes;
        if (finishFailure) return Failed{*finishFailure};
        return {};
    }
};

struct Run {
    std::vector<ReplyOutcome> outcomes;  // one poll each, 100 ms apart
    bool remote = false;
};

// Drives a run of one device on a virtual clock; the end it reports.
RunResult Drive(const Run& run, Output& first, Output& second) {
    PollLine line;
    line.remote = run.remote;
    PollEngine engine(line, {PollDevice{}}, PollPlan{100, static_cast<std::int64_t>(run.outcomes.size()), std::nullopt});
    PollDelivery delivery(engine, {&first, &second});
    std::int64_t now = 0;
    std::size_t poll = 0;
    PollStep step = engine.Start(At(now));
    while (step.what != PollStep::Do::Done) {
        if (step.what == PollStep::Do::Wait) {
            now = std::chrono::duration_cast<milliseconds>(step.until - SteadyTime{}).count();
            step = engine.Woke(At(now));
            continue;
        }
        ExchangeResult result;
        result.outcome = run.outcomes.at(poll++);
        step = delivery.PollEnded(now, result, At(now + 10));
    }
    const RunResult end = delivery.Finish();
    EXPECT_EQ(first.finishes, 1);
    EXPECT_EQ(second.finishes, 1);
    EXPECT_EQ(delivery.Finish().ok(), end.ok());  // a second Finish changes nothing
    EXPECT_EQ(first.finishes, 1);
    return end;
}

TEST(PollDelivery, EveryRecordReachesEveryOutputInOrder) {
    Output first, second;
    const RunResult end = Drive({{ReplyOutcome::Answered, ReplyOutcome::Timeout, ReplyOutcome::Answered}}, first, second);
    EXPECT_TRUE(end);
    EXPECT_EQ(first.times, (std::vector<std::int64_t>{0, 100, 200}));
    EXPECT_EQ(second.times, first.times);
}

TEST(PollDelivery, ARefusalEndsTheRunBeforeTheOutputsAfterIt) {
    Output first, second;
    first.refuseAt = 1;
    const RunResult end = Drive({{ReplyOutcome::Answered, ReplyOutcome::Answered, ReplyOutcome::Answered}}, first, second);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind, FailureKind::Output);
    EXPECT_EQ(first.times, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(second.times, (std::vector<std::int64_t>{0}));
}

TEST(PollDelivery, ALocalLineFailureEndsTheRunWithoutARecordButANetworkOneIsRecorded) {
    const std::vector<ReplyOutcome> outcomes{ReplyOutcome::Answered, ReplyOutcome::PortError, ReplyOutcome::Answered};
    Output first, second;
    const RunResult local = Drive({outcomes, false}, first, second);
    ASSERT_FALSE(local);
    EXPECT_EQ(local.error().kind, FailureKind::Line);
    EXPECT_EQ(first.times, (std::vector<std::int64_t>{0}));

    Output remoteFirst, remoteSecond;
    EXPECT_TRUE(Drive({outcomes, true}, remoteFirst, remoteSecond));
    EXPECT_EQ(remoteFirst.times, (std::vector<std::int64_t>{0, 100, 200}));
}

TEST(PollDelivery, TheRunsOwnFailureWinsOverAFailedFinish) {
    Output first, second;
    second.finishFailure = Failure{FailureKind::NoData, "no chart"};
    const RunResult finishOnly = Drive({{ReplyOutcome::Answered}}, first, second);
    ASSERT_FALSE(finishOnly);
    EXPECT_EQ(finishOnly.error().kind, FailureKind::NoData);

    Output refusing, failing;
    refusing.refuseAt = 0;
    failing.finishFailure = Failure{FailureKind::NoData, "no chart"};
    const RunResult both = Drive({{ReplyOutcome::Answered}}, refusing, failing);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().kind, FailureKind::Output);
}

}  // namespace
}  // namespace qh
