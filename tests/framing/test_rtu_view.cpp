// What the window's frames become on a Modbus TCP line and what comes back
// to it, and an adapter's echo taken off.
#include <gtest/gtest.h>

#include "framing/rtu_view.h"
#include "protocol/hex_text.h"
#include "tests/framing/framing_bytes.h"

namespace qh {
namespace {

using namespace qh::test;

const Bytes kQuery{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
const Bytes kReply{0x01, 0x03, 0x04, 0x09, 0xCE, 0x0F, 0xAA, 0x1D, 0xDF};

const Bytes kPdu{0x03, 0x04, 0x09, 0xCE, 0x0F, 0xAA};

TEST(RtuOverMbap, TheWindowsFrameGoesOutFramedAndItsReplyComesBackAsRtu) {
    RtuOverMbap view;
    EXPECT_EQ(ReceiveText(*view.Outgoing(kQuery)), " 00 01 00 00 00 06 01 03 00 00 00 02");
    EXPECT_EQ(view.Incoming(Adu(1, 1, kPdu)), kReply);
    // A second request: a late reply to the first is no reply to it.
    ASSERT_TRUE(view.Outgoing(kQuery));
    EXPECT_EQ(view.Incoming(Adu(1, 1, kPdu)), Bytes{});
    // In pieces, as TCP may bring it.
    const Bytes second = Adu(2, 1, kPdu);
    EXPECT_EQ(view.Incoming(Bytes(second.begin(), second.begin() + 4)), Bytes{});
    EXPECT_EQ(view.Incoming(Bytes(second.begin() + 4, second.end())), kReply);
}

TEST(RtuOverMbap, RefusesWhatNoGatewayCouldForwardAndDropsAStreamOutOfStep) {
    RtuOverMbap view;
    Bytes bad = kQuery;
    bad.back() ^= 1;
    EXPECT_FALSE(view.Outgoing(bad));
    EXPECT_FALSE(view.Outgoing(Bytes{0x01, 0x03}));
    ASSERT_TRUE(view.Outgoing(kQuery));
    EXPECT_EQ(view.Incoming(Bytes{0, 1, 9, 9, 0, 6, 1}), Bytes{});  // protocol id 0x0909
    EXPECT_EQ(view.Incoming(Adu(1, 1, kPdu)), kReply);              // what follows is read afresh
}

TEST(EchoFilter, TakesOffTheEchoAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<Bytes> arrivals;
        Bytes given;
    };
    const Case cases[] = {
        {"echo then reply", {Join({kQuery, kReply})}, kReply},
        {"echo and reply in pieces", {Bytes(kQuery.begin(), kQuery.begin() + 3), Join({Bytes(kQuery.begin() + 3, kQuery.end()), kReply})}, kReply},
        // A reply that begins as the request does is given whole at its first other byte.
        {"no echo: the reply alone", {kReply}, kReply},
        {"no echo, the reply in pieces", {Bytes(kReply.begin(), kReply.begin() + 2), Bytes(kReply.begin() + 2, kReply.end())}, kReply},
        {"only the echo", {kQuery}, {}},
        {"a second copy is no echo", {Join({kQuery, kQuery})}, kQuery},
    };
    for (const Case& c : cases) {
        EchoFilter filter;
        filter.Sent(kQuery);
        Bytes given;
        for (const Bytes& arrival : c.arrivals) {
            const Bytes out = filter.Incoming(arrival);
            given.insert(given.end(), out.begin(), out.end());
        }
        EXPECT_EQ(given, c.given) << c.name << ":" << ReceiveText(given);
    }
}

}  // namespace
}  // namespace qh
