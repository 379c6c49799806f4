// The window's exchanges as poll records: what each request and the bytes the
// window took for it become, in a table of sequences.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/window_exchanges.h"
#include "protocol/crc16.h"
#include "protocol/frames.h"

namespace qh {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The second argument is the index of the last byte rather than a count: 6 for the seven bytes
// that Reply passes in. The two check bytes are appended only after the sum is taken, HiByte
// first.
Bytes WithCrc(Bytes bytes) {
    const CrcBytes crc = Crc16(bytes, std::int16_t(bytes.size() - 1));
    bytes.push_back(crc.HiByte);
    bytes.push_back(crc.LoByte);
    return bytes;
}

Bytes Query(std::uint8_t device) {
    const Frame frame = Sealed(MeasurementQueryContent(device, 3, 0, 2));
    return Bytes(frame.begin(), frame.end());
}

Bytes AddressQuery() {
    const Frame frame = Sealed(ReadAddressContent());
    return Bytes(frame.begin(), frame.end());
}

// Builds a function 3 reply with a byte count of 4 and two registers, high byte first, so 2530
// becomes 09 E2 and 4500 becomes 11 94. It matches the two registers from address 0 that Query
// asks for.
Bytes Reply(std::uint8_t device, std::uint16_t r0, std::uint16_t r1) {
    return WithCrc({device, 3, 4, std::uint8_t(r0 >> 8), std::uint8_t(r0), std::uint8_t(r1 >> 8), std::uint8_t(r1)});
}

// One step: a frame sent (refused or not), or bytes taken.
struct Step {
    // Refuse carries no bytes, because it concerns the frame of the Send step before it.
    enum { Send, Refuse, Take } what;
    Bytes bytes;
};

// A record as the CSV log would show its fields.
struct Seen {
    int device;
    ReplyOutcome outcome;
    std::string temperature;
    std::string humidity;
    // True once bytes arrived, even when they failed the CRC or came from another device; false
    // for a timeout or a refused send.
    bool roundTrip;
};

// Records are listed in the order the calls return them. A request still open when the steps run
// out has none, so two queries in a row expect a single timeout.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<Seen> records;
};

// Flipping all eight bits makes the last byte certain to differ, while the body stays a correct
// reply.
Bytes WithBadCrc(Bytes bytes) {
    bytes.back() ^= 0xFF;
    return bytes;
}

// Registers hold hundredths, so 2530 shows as 25.30. A register of 0xFFFF shows as 0, yet the
// exchange still counts as answered and the other reading is kept.
const Sequence kSequences[] = {
    {"Answered", {{Step::Send, Query(1)}, {Step::Take, Reply(1, 2530, 4500)}},
     {{1, ReplyOutcome::Answered, "25.30", "45.00", true}}},
    {"NothingBeforeTheNextRequest", {{Step::Send, Query(2)}, {Step::Send, Query(2)}},
     {{2, ReplyOutcome::Timeout, "", "", false}}},
    {"BadCrc", {{Step::Send, Query(1)}, {Step::Take, WithBadCrc(Reply(1, 2530, 4500))}},
     {{1, ReplyOutcome::BadCrc, "", "", true}}},
    {"AnotherDevice", {{Step::Send, Query(1)}, {Step::Take, Reply(7, 2530, 4500)}},
     {{1, ReplyOutcome::OtherDevice, "", "", true}}},
    {"InvalidRegister", {{Step::Send, Query(1)}, {Step::Take, Reply(1, 0xFFFF, 4500)}},
     {{1, ReplyOutcome::Answered, "0", "45.00", true}}},
    {"RefusedSend", {{Step::Send, Query(3)}, {Step::Refuse, {}}},
     {{3, ReplyOutcome::PortError, "", "", false}}},
    // An address request ends a measurement that got no reply, and its own
    // reply is no measurement.
    {"AddressRequestBetween",
     {{Step::Send, Query(1)}, {Step::Send, AddressQuery()},
      {Step::Take, {0x05, 0x03, 0x02, 0x00, 0x05}}},
     {{1, ReplyOutcome::Timeout, "", "", false}}},
    // A second receive event for one request (bytes after the reply) adds nothing.
    {"SecondEventForOneRequest",
     {{Step::Send, Query(1)}, {Step::Take, Reply(1, 2000, 3000)}, {Step::Take, Reply(1, 2100, 3100)}},
     {{1, ReplyOutcome::Answered, "20.00", "30.00", true}}},
    {"BytesWithoutARequest", {{Step::Take, Reply(1, 2530, 4500)}}, {}},
};

TEST(WindowExchanges, EachRequestBecomesOneRecord) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        WindowExchanges exchanges;
        std::vector<PollRecord> records;
        const auto at = std::chrono::steady_clock::now();
        // The time grows before each send, so the first request is stamped 100 ms after this base
        // and a second one 200 ms. A timeout stamped with the request that ended it would
        // therefore not match.
        std::int64_t time = 1'800'000'000'000;
        for (const Step& step : sequence.steps) {
            std::optional<PollRecord> record;
            if (step.what == Step::Send) record = exchanges.Sent(step.bytes, time += 100, at);
            if (step.what == Step::Refuse) record = exchanges.SendRefused();
            if (step.what == Step::Take) record = exchanges.Received(step.bytes, at + std::chrono::milliseconds(9), "0", "0");
            if (record) records.push_back(*record);
        }
        // Fatal on purpose: the loop below indexes both lists with the same i.
        ASSERT_EQ(records.size(), sequence.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Seen& seen = sequence.records[i];
            EXPECT_EQ(records[i].device, seen.device);
            EXPECT_EQ(records[i].outcome, seen.outcome);
            EXPECT_EQ(records[i].temperature.shown, seen.temperature);
            EXPECT_EQ(records[i].humidity.shown, seen.humidity);
            EXPECT_EQ(records[i].roundTripMs.has_value(), seen.roundTrip);
            if (seen.roundTrip) EXPECT_DOUBLE_EQ(*records[i].roundTripMs, 9.0);
            EXPECT_EQ(records[i].timeMs, 1'800'000'000'100);  // when its request went out
        }
    }
}

TEST(WindowExchanges, CorrectionsAreThoseOfTheReplysTime) {
    WindowExchanges exchanges;
    const auto at = std::chrono::steady_clock::now();
    ASSERT_FALSE(exchanges.Sent(Query(1), 1, at));
    const auto record = exchanges.Received(Reply(1, 2530, 4500), at, "1.5", "-5");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->temperature.shown, "26.80");
    EXPECT_EQ(record->humidity.shown, "40.00");
    // Compared exactly, so the value must be the same double as the literal 26.8, not merely close
    // to it.
    EXPECT_EQ(record->temperature.value, 26.8);
}

}  // namespace
}  // namespace qh
