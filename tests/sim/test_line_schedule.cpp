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

struct Timed {
    std::vector<std::uint8_t> bytes;
    std::vector<Clock::duration> due;  // each byte's, from t0
};

Timed Drain(LineSchedule& schedule) {
    Timed out;
    while (const auto next = schedule.NextDue()) {
        for (std::uint8_t byte : schedule.TakeDue(*next)) {
            out.bytes.push_back(byte);
            out.due.push_back(*next - t0);
        }
    }
    return out;
}

const std::vector<std::uint8_t> kRequest = Bytes("01 03 00 00 00 02 C4 0B");

// The request read at t0 is echoed, then answered with two bytes. At 10000
// baud a byte takes 1 ms.
struct EchoCase {
    const char* what;
    unsigned paceBaud;
    bool wire;
    Clock::duration latency;
    Clock::duration echoFirst, echoLast, replyFirst;
};

class Echo : public ::testing::TestWithParam<EchoCase> {};

TEST_P(Echo, ComesBackBeforeTheReply) {
    const EchoCase& c = GetParam();
    LineSchedule schedule(c.paceBaud, c.wire, c.latency);
    schedule.Echo(t0, kRequest);
    schedule.Enqueue(t0, {{Bytes("01 02"), 0ms}}, kRequest.size());
    const Timed line = Drain(schedule);
    EXPECT_EQ(Hex(line.bytes), Hex(kRequest) + " 01 02") << "byte for byte, the echo first";
    ASSERT_EQ(line.due.size(), 10u);
    EXPECT_EQ(line.due[0], c.echoFirst);
    EXPECT_EQ(line.due[7], c.echoLast);
    EXPECT_EQ(line.due[8], c.replyFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Echo,
    ::testing::Values(EchoCase{"at once", 0, false, 0ms, 0ms, 0ms, 0ms},
                      EchoCase{"paced", 10000, false, 0ms, 1ms, 8ms, 9ms},
                      // The echo is the request crossing the line: the reply is no later than without it.
                      EchoCase{"on a wire", 10000, true, 0ms, 1ms, 8ms, 12500us},
                      EchoCase{"held by the latency", 0, false, 16ms, 16ms, 16ms, 16ms},
                      EchoCase{"held on a wire", 10000, true, 16ms, 17ms, 24ms, 28500us},
                      EchoCase{"a wire without pacing", 0, true, 0ms, 0ms, 0ms, 0ms}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// On a wire, the tool's bytes wait for the silence after a reply, but not
// after its own: a request read in two parts crosses the line in one go.
TEST(LineSchedule, OnAWireAnEchoWaitsOnlyForTheSilenceAfterAReply) {
    LineSchedule schedule(10000, true);
    schedule.Enqueue(t0, {{Bytes("01 02"), 0ms}}, 8);  // on the line until 13.5 ms
    Drain(schedule);
    const auto half = std::span(kRequest).first(4);
    schedule.Echo(t0 + 14ms, half);
    schedule.Echo(t0 + 15ms, std::span(kRequest).last(4));
    schedule.Enqueue(t0 + 15ms, {{Bytes("03"), 0ms}}, 8);
    const Timed line = Drain(schedule);
    ASSERT_EQ(line.due.size(), 9u);
    EXPECT_EQ(line.due[0], 18ms) << "13.5 ms + 3.5 ms of silence + 1 ms";
    EXPECT_EQ(line.due[4], 22ms) << "the second part right after the first";
    EXPECT_EQ(line.due[8], 29500us) << "as the same request without an echo";
}

// A USB adapter holds what the line carried; the line itself is free again
// as soon as the bytes have crossed it.
TEST(LineSchedule, LatencyHoldsEveryByteButNotTheLine) {
    LineSchedule schedule(10000, false, 16ms);
    schedule.Enqueue(t0, {{Bytes("01 02"), 0ms}});
    schedule.Enqueue(t0 + 5ms, {{Bytes("03"), 0ms}});
    const Timed line = Drain(schedule);
    EXPECT_EQ(Hex(line.bytes), "01 02 03");
    EXPECT_EQ(line.due, (std::vector<Clock::duration>{17ms, 18ms, 22ms}));
}

}  // namespace
}  // namespace qh::sim::test
