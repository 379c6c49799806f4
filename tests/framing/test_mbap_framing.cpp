// Modbus TCP framing: the header a request goes out with, and the reply to
// this transaction among late replies to others.
#include <gtest/gtest.h>

#include "framing/framing.h"
#include "framing/mbap_framing.h"
#include "protocol/hex_text.h"
#include "tests/framing/framing_bytes.h"

namespace qh {
namespace {

using namespace qh::test;

const Request kQuery = RequestOf(MeasurementQueryContent(7, kReadFunction, 0, 2));
const Bytes kPdu{0x03, 0x04, 0x09, 0xE2, 0x11, 0x94};

TEST(MbapFrame, IsTheHeaderThenThePdu) {
    EXPECT_EQ(ReceiveText(MbapFrame(0x1234, kQuery)), " 12 34 00 00 00 06 07 03 00 00 00 02");
}

TEST(FindMbapReply, TakesThisTransactionsReplyInRtuForm) {
    using State = ReplySearch::State;
    struct Case {
        const char* name;
        Bytes received;
        State state;
    };
    const Bytes reply = Adu(9, 7, kPdu);
    const Case cases[] = {
        {"the reply", reply, State::Whole},
        {"a late reply to an earlier request first", Join({Adu(8, 7, kPdu), reply}), State::Whole},
        {"only a late reply", Adu(8, 7, kPdu), State::More},
        {"the header begun", Bytes(reply.begin(), reply.begin() + 5), State::More},
        {"the PDU begun", Bytes(reply.begin(), reply.begin() + 10), State::More},
        {"another protocol id", Join({{0, 9, 0, 1, 0, 7, 7}, kPdu}), State::Broken},
        {"a length no PDU has", {0, 9, 0, 0, 0x01, 0x00, 7}, State::Broken},
        {"a length of one: a unit id and no function", {0, 9, 0, 0, 0, 1, 7}, State::Broken},
    };
    for (const Case& c : cases) {
        const ReplySearch search = FindMbapReply(ExpectationFor(kQuery), 9, c.received);
        EXPECT_EQ(search.state, c.state) << c.name << ":" << ReceiveText(c.received);
        if (c.state != State::Whole) continue;
        EXPECT_EQ(search.reply, WithCrc(Join({{7}, kPdu}))) << c.name;
        EXPECT_EQ(search.end, c.received.size()) << c.name;
        EXPECT_EQ(ValidateReply(ExpectationFor(kQuery), search.reply).outcome, ReplyOutcome::Answered) << c.name;
    }
}

TEST(FindMbapReply, AGatewaysExceptionIsNamed) {
    const ReplySearch search = FindMbapReply(ExpectationFor(kQuery), 1, Adu(1, 7, {0x83, 0x0B}));
    ASSERT_EQ(search.state, ReplySearch::State::Whole);
    const ReplyCheck check = ValidateReply(ExpectationFor(kQuery), search.reply);
    EXPECT_EQ(check.outcome, ReplyOutcome::Exception);
    EXPECT_EQ(ExceptionCodeName(check.exceptionCode), "gateway target device failed to respond");
    EXPECT_EQ(ExceptionCodeName(0x0A), "gateway path unavailable");
}

// A gateway answers in the unit id it was asked; the sensor names itself in the data.
TEST(FindMbapReply, AReadAddressReplyIsTheSensorsAddress) {
    const Request ask = RequestOf(ReadAddressContent());
    const ReplySearch search = FindMbapReply(ExpectationFor(ask), 3, Adu(3, 0xFA, {0x25, 0x02, 0x00, 0x05}));
    ASSERT_EQ(search.state, ReplySearch::State::Whole);
    EXPECT_EQ(search.reply[0], 5);
}

TEST(Framing, ChosenFromTheLineAndRunningItsTransactionsOn) {
    EXPECT_EQ(FramingFor(SerialDevice{"/dev/ttyUSB0"}), FramingKind::Rtu);
    EXPECT_EQ(FramingFor(TcpServer{{"h", 4001}}), FramingKind::Rtu);
    EXPECT_EQ(FramingFor(Rfc2217Server{{"h", 2217}}), FramingKind::Rtu);
    EXPECT_EQ(FramingFor(ModbusTcpServer{{"h", 502}}), FramingKind::ModbusTcp);

    Framing tcp(FramingKind::ModbusTcp);
    const Bytes first = tcp.Seal(kQuery);
    const Bytes second = tcp.Seal(kQuery);
    EXPECT_NE(first[1], second[1]);
    EXPECT_FALSE(tcp.DropsBeforeSend());  // late replies are told apart by their id
    EXPECT_EQ(tcp.Find(ExpectationFor(kQuery), Adu(second[1], 7, kPdu)).state, ReplySearch::State::Whole);
    const Bytes outOfStep{0, 0, 9, 9, 9, 9, 9};
    EXPECT_EQ(tcp.Find(ExpectationFor(kQuery), outOfStep).state, ReplySearch::State::Broken);
    EXPECT_TRUE(tcp.DropsBeforeSend());  // out of step: start clean

    Framing rtu;
    EXPECT_TRUE(rtu.DropsBeforeSend());
    EXPECT_EQ(rtu.Seal(kQuery), (Bytes{0x07, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x6D}));
}

}  // namespace
}  // namespace qh
