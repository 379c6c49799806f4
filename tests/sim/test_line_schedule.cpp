#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "sim/line_schedule.h"

namespace qh::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = LineSchedule::Clock;

const Clock::time_point t0 = Clock::time_point() + 1h;

TEST(LineSchedule, WithoutPacingEverythingIsDueAtOnce) {
    LineSchedule schedule(0);
    schedule.Enqueue(t0, {{Bytes("01 02 03"), 0ms}});
    EXPECT_EQ(schedule.NextDue(), t0);
    EXPECT_EQ(Hex(schedule.TakeDue(t0)), "01 02 03");
    EXPECT_FALSE(schedule.NextDue().has_value());
}

// 10000 baud: a byte takes 10 bits, 1 ms; it is due when its stop bit is out.
TEST(LineSchedule, PacingReleasesOneByteEveryTenBitTimes) {
    LineSchedule schedule(10000);
    schedule.Enqueue(t0, {{Bytes("01 02 03 04 05"), 0ms}});
    EXPECT_EQ(Hex(schedule.TakeDue(t0)), "");
    EXPECT_EQ(schedule.NextDue(), t0 + 1ms);
    EXPECT_EQ(Hex(schedule.TakeDue(t0 + 2500us)), "01 02");
    EXPECT_EQ(schedule.NextDue(), t0 + 3ms);
    EXPECT_EQ(Hex(schedule.TakeDue(t0 + 5ms)), "03 04 05");
}

TEST(LineSchedule, GapsAndBusyLineDelayLaterBytes) {
    LineSchedule schedule(10000);
    schedule.Enqueue(t0, {{Bytes("01 02"), 0ms}, {Bytes("03"), 10ms}});
    // A second reply queued while the first is still on the line waits for it.
    schedule.Enqueue(t0 + 1ms, {{Bytes("04"), 0ms}});
    EXPECT_EQ(Hex(schedule.TakeDue(t0 + 2ms)), "01 02");
    EXPECT_EQ(schedule.NextDue(), t0 + 13ms);
    EXPECT_EQ(Hex(schedule.TakeDue(t0 + 13ms)), "03");
    EXPECT_EQ(schedule.NextDue(), t0 + 14ms);
    // After the line has been idle, a new reply starts from its own time.
    schedule.TakeDue(t0 + 14ms);
    schedule.Enqueue(t0 + 100ms, {{Bytes("05"), 0ms}});
    EXPECT_EQ(schedule.NextDue(), t0 + 101ms);
}

// On a wire (10000 baud, 1 ms a byte) an 8-byte request crosses the line
// and 3.5 ms of silence end it before the reply starts; a request read
// before 3.5 ms of silence after the last reply is taken as sent then.
TEST(LineSchedule, OnAWireTheRequestAndTheSilencesTakeTheirTime) {
    struct Case {
        const char* what;
        Clock::duration readAfter;  // the request read, from t0
        Clock::duration firstDue;   // the first byte of its 2-byte reply
    };
    LineSchedule schedule(10000, true);
    const Case cases[] = {
        {"an idle line", 0ms, 12500us},
        {"right after the last reply", 14ms, 29500us},
        {"after the line has rested", 100ms, 112500us},
    };
    for (const Case& c : cases) {
        schedule.Enqueue(t0 + c.readAfter, {{Bytes("01 02"), 0ms}}, 8);
        EXPECT_EQ(schedule.NextDue(), t0 + c.firstDue) << c.what;
        EXPECT_EQ(schedule.TakeDue(t0 + c.firstDue).size(), 1u) << c.what;
        EXPECT_EQ(schedule.TakeDue(t0 + c.firstDue + 1ms).size(), 1u) << c.what;
    }
    // Without pacing there is no wire to model.
    LineSchedule instant(0, true);
    instant.Enqueue(t0, {{Bytes("01"), 0ms}}, 8);
    EXPECT_EQ(instant.NextDue(), t0);
}

TEST(LineSchedule, SlowBaudRates) {
    LineSchedule schedule(4800);  // 2.083 ms per byte
    schedule.Enqueue(t0, {{std::vector<std::uint8_t>(9, 0x55), 0ms}});
    EXPECT_EQ(schedule.TakeDue(t0 + 18ms).size(), 8u);
    EXPECT_EQ(schedule.TakeDue(t0 + 19ms).size(), 1u);
}

}  // namespace
}  // namespace qh::sim::test
