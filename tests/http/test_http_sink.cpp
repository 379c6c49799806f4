// The poll's side of the listener: each record's numbers into the state,
// and after the last device of a round the line's figures.
#include <gtest/gtest.h>

#include "http/http_sink.h"

namespace qh {
namespace {

PollRecord Record(int device, ReplyOutcome outcome, ReadOut temperature = {}, ReadOut humidity = {}) {
    PollRecord record;
    record.timeMs = 1'797'576'001'250;
    record.device = device;
    record.outcome = outcome;
    record.temperature = std::move(temperature);
    record.humidity = std::move(humidity);
    if (outcome == ReplyOutcome::Answered) record.roundTripMs = 9.5;
    return record;
}

TEST(HttpSink, TakesTheRecordsNumbersNeverItsText) {
    struct Case {
        ReadOut temperature;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {ReadOut::Of("25.30"), 25.3},
        {ReadOut::Of("-0.50"), -0.5},
        {ReadOut::Of("0", true), std::nullopt},  // the register held 65535: the read-out shows 0, no reading
        {ReadOut{}, std::nullopt},
        {ReadOut{"99.99", 25.3, false}, 25.3},  // the number, whatever the text says
    };
    for (const Case& c : cases) {
        const PolledReading reading = PolledReadingOf(Record(1, ReplyOutcome::Answered, c.temperature, ReadOut::Of("45.00")));
        EXPECT_EQ(reading.temperature, c.expected) << c.temperature.shown;
        EXPECT_EQ(reading.humidity, 45.0);
        EXPECT_EQ(reading.roundTripMs, 9.5);
    }
    PollRecord late = Record(5, ReplyOutcome::Timeout);
    late.roundLateMs = 120;
    const PolledReading missed = PolledReadingOf(late);
    EXPECT_EQ(missed.device, 5);
    EXPECT_EQ(missed.outcome, ReplyOutcome::Timeout);
    EXPECT_FALSE(missed.temperature);
    EXPECT_TRUE(missed.roundLate);
}

TEST(HttpSink, ARoundEndsWithItsLastDeviceAndBringsTheOutputsFigures) {
    RunState state("COM3", {{1, ""}, {5, ""}});
    int asked = 0;
    HttpSink sink(state, 5, [&asked] {
        ++asked;
        return OutputFigures{7, 1, 2, std::nullopt};
    });
    ASSERT_TRUE(sink.Record(Record(1, ReplyOutcome::Answered, ReadOut::Of("21.50"), ReadOut::Of("40.25"))).ok());
    EXPECT_EQ(state.View().line.rounds, 0);
    EXPECT_EQ(asked, 0) << "asked once a round, on the poll thread";
    ASSERT_TRUE(sink.Record(Record(5, ReplyOutcome::Timeout)).ok());
    const RunView view = state.View();
    EXPECT_EQ(view.line.rounds, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view.line.outputs.mqttQueue, 7);
    EXPECT_EQ(view.devices[0].temperature, 21.5);
    EXPECT_EQ(view.devices[1].polls[static_cast<std::size_t>(ReplyOutcome::Timeout)], 1);
}

TEST(HttpSink, AReloadsLastDeviceEndsTheRoundsFromThen) {
    RunState state("COM3", {{1, ""}, {5, ""}});
    HttpSink sink(state, 5, {});
    state.Reconfigure({{5, ""}, {1, ""}, {9, ""}}, kDefaultOfflineAfter);
    sink.Reconfigure(9);
    for (const int device : {5, 1}) ASSERT_TRUE(sink.Record(Record(device, ReplyOutcome::Answered)).ok());
    EXPECT_EQ(state.View().line.rounds, 0) << "5 is no longer the last";
    ASSERT_TRUE(sink.Record(Record(9, ReplyOutcome::Timeout)).ok());
    EXPECT_EQ(state.View().line.rounds, 1);
    EXPECT_TRUE(state.View().line.up);
}

}  // namespace
}  // namespace qh
