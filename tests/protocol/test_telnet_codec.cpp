// The Telnet side of RFC 2217 as bytes: escaping, negotiation answers, the
// settings' subnegotiations and data among commands split anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "protocol/telnet_codec.h"
#include "tests/support/process_figures.h"

namespace qh {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(char(v));
    return out;
}

// Bytes as "ff fa 2c" for readable failures.
std::string Hex(const std::string& bytes) {
    std::string text;
    char two[4];
    for (const char c : bytes) {
        std::snprintf(two, sizeof two, "%02x ", unsigned(std::uint8_t(c)));
        text += two;
    }
    return text;
}

struct Fed {
    const char* what;
    std::string wire;
    std::string data;     // what comes out as data
    std::string replies;  // what the codec answers
};

TEST(TelnetCodec, TakesDataAndAnswersNegotiation) {
    const Fed cases[] = {
        {"plain data", Bytes({0x01, 0x03, 0x04}), Bytes({0x01, 0x03, 0x04}), {}},
        {"doubled IAC is one 0xFF", Bytes({0x01, 255, 255, 0x02}), Bytes({0x01, 0xFF, 0x02}), {}},
        {"DO of an option we do not know", Bytes({255, 253, 24}), {}, Bytes({255, 252, 24})},
        {"WILL of an option we do not take", Bytes({255, 251, 1}), {}, Bytes({255, 254, 1})},
        {"DO COM-PORT already offered: no answer", Bytes({255, 253, 44}), {}, {}},
        {"WILL BINARY already asked for: no answer", Bytes({255, 251, 0}), {}, {}},
        {"WILL SUPPRESS-GO-AHEAD taken", Bytes({255, 251, 3}), {}, Bytes({255, 253, 3})},
        {"DO SUPPRESS-GO-AHEAD taken", Bytes({255, 253, 3}), {}, Bytes({255, 251, 3})},
        {"DONT BINARY acknowledged once", Bytes({255, 254, 0, 255, 254, 0}), {}, Bytes({255, 252, 0})},
        {"NOP ignored amid data", Bytes({0x10, 255, 241, 0x11}), Bytes({0x10, 0x11}), {}},
        {"a notification is no data", Bytes({0x05, 255, 250, 44, 106, 0x00, 255, 240, 0x06}), Bytes({0x05, 0x06}), {}},
        {"IAC IAC inside a notification", Bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 240, 0x07}), Bytes({0x07}), {}},
    };
    for (const Fed& c : cases) {
        TelnetCodec codec;
        EXPECT_EQ(Hex(codec.Feed(c.wire)), Hex(c.data)) << c.what;
        EXPECT_EQ(Hex(codec.TakeReplies()), Hex(c.replies)) << c.what;
        EXPECT_TRUE(codec.TakeReplies().empty()) << c.what;
    }
}

TEST(TelnetCodec, SplitAnywhereGivesTheSameAsWhole) {
    const std::string wire = Bytes({0x01, 255, 255, 255, 253, 24, 0x02, 255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240, 0x03, 255, 255});
    TelnetCodec whole;
    const std::string data = whole.Feed(wire);
    EXPECT_EQ(Hex(data), Hex(Bytes({0x01, 0xFF, 0x02, 0x03, 0xFF})));
    for (std::size_t cut = 1; cut < wire.size(); ++cut) {
        TelnetCodec split;
        std::string got = split.Feed(wire.substr(0, cut));
        got += split.Feed(wire.substr(cut));
        EXPECT_EQ(Hex(got), Hex(data)) << "cut at " << cut;
        EXPECT_EQ(Hex(split.TakeReplies()), Hex(Bytes({255, 252, 24}))) << "cut at " << cut;
        EXPECT_EQ(split.ConfirmedBaud(), 9600u) << "cut at " << cut;
    }
}

struct Sent {
    const char* what;
    std::string got;
    std::string wire;
};

TEST(TelnetCodec, WritesGreetingSettingsAndDataAsTheWireWantsThem) {
    const Sent cases[] = {
        {"greeting: WILL COM-PORT, WILL BINARY, DO BINARY", TelnetCodec().Greeting(),
         Bytes({255, 251, 44, 255, 251, 0, 255, 253, 0})},
        {"9600 baud", TelnetCodec::SetBaudRate(9600), Bytes({255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240})},
        {"a rate with a 0xFF byte is escaped", TelnetCodec::SetBaudRate(0x0001FF00),
         Bytes({255, 250, 44, 1, 0, 1, 255, 255, 0, 255, 240})},
        {"8N1 at 19200: rate, 8 bits, no parity, 1 stop bit", TelnetCodec::LineSettings(19200),
         Bytes({255, 250, 44, 1, 0, 0, 0x4B, 0x00, 255, 240, 255, 250, 44, 2, 8, 255, 240, 255, 250, 44, 3, 1, 255, 240,
                255, 250, 44, 4, 1, 255, 240})},
        {"data with 0xFF", TelnetCodec::Escape(Bytes({0x01, 0xFF, 0xFF, 0x02})), Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02})},
    };
    for (const Sent& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.wire)) << c.what;
}

// A server that opens a subnegotiation and never ends it (or a raw line
// taken for Telnet) costs no memory beyond the codec's own bound; data after
// its end flows again and the settings are still heard.
TEST(TelnetCodec, AnEndlessSubnegotiationIsHeldWithinBounds) {
    TelnetCodec codec;
    EXPECT_TRUE(codec.Feed(Bytes({0x01, 255, 250, 44})) == Bytes({0x01}));
    const std::string chunk(1 << 20, char(0x42));
    const long before = test::RssKiB();  // 0 where /proc has none
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(codec.Feed(chunk).empty());
    const long after = test::RssKiB();
    EXPECT_LT(after - before, 16L << 10) << "the unended subnegotiation was kept";  // KiB
    EXPECT_EQ(Hex(codec.Feed(Bytes({255, 240, 0x02, 255, 250, 44, 101, 0, 0, 0x4B, 0x00, 255, 240, 0x03}))),
              Hex(Bytes({0x02, 0x03})));
    EXPECT_EQ(codec.ConfirmedBaud(), 19200u);
}

// Nothing the codec ever sends sets the modem lines (SET-CONTROL, 5).
TEST(TelnetCodec, NeverAsksForTheModemLines) {
    const std::string all = TelnetCodec().Greeting() + TelnetCodec::LineSettings(9600);
    EXPECT_EQ(all.find(Bytes({255, 250, 44, 5})), std::string::npos);
}

// A new connection is a new session: what the last one confirmed is forgotten,
// and the answers to the server's requests come with the data they arrived in.
TEST(TelnetCodec, RestartForgetsTheLastSessionAndTakeGivesDataWithItsAnswers) {
    TelnetCodec codec;
    (void)codec.Feed(Bytes({255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240}));
    ASSERT_EQ(codec.ConfirmedBaud(), 9600u);
    EXPECT_EQ(Hex(codec.Restart(19200)), Hex(TelnetCodec().Greeting() + TelnetCodec::LineSettings(19200)));
    EXPECT_FALSE(codec.ConfirmedBaud());
    const TelnetCodec::Taken taken = codec.Take(Bytes({0x01, 255, 253, 24, 0x02}));
    EXPECT_EQ(Hex(taken.data), Hex(Bytes({0x01, 0x02})));
    EXPECT_EQ(Hex(taken.replies), Hex(Bytes({255, 252, 24})));
    EXPECT_TRUE(codec.TakeReplies().empty());
}

}  // namespace
}  // namespace qh
