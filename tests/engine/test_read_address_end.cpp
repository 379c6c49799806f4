// What the read-address request's end says: the one address, several
// sound replies named, and a garbled reply read as sensors answering at once.
#include <gtest/gtest.h>

#include "engine/read_texts.h"

namespace qh {
namespace {

ExchangeResult Ended(ReplyOutcome outcome, std::vector<std::uint8_t> reply, std::vector<std::uint8_t> also = {}) {
    ExchangeResult end;
    end.outcome = outcome;
    end.reply = std::move(reply);
    end.alsoAnswered = std::move(also);
    end.attempts = 1;
    return end;
}

TEST(ReadAddressEnd, NamesTheAddressOrSaysWhatTheLineShowed) {
    struct Case {
        const char* name;
        ExchangeResult end;
        std::optional<std::uint8_t> address;
        const char* says;  // in the failure's text
        bool collision;    // the text suggests several devices at once
    };
    const std::vector<std::uint8_t> sound = {0x03, 0x03, 0x02, 0x00, 0x03, 0x00, 0x00};
    const Case cases[] = {
        {"one sensor", Ended(ReplyOutcome::Answered, sound), 3, "", false},
        {"two in turn", Ended(ReplyOutcome::Answered, sound, {5}), std::nullopt, "several devices answered (3, 5)", false},
        {"at once: short", Ended(ReplyOutcome::ShortReply, {0x00, 0x00, 0x00, 0xF2}), std::nullopt,
         "short_reply", true},
        {"at once: bad CRC", Ended(ReplyOutcome::BadCrc, {0x01, 0x03, 0x02, 0x00, 0x01, 0x00, 0x00}), std::nullopt,
         "bad_crc", true},
        {"nobody", Ended(ReplyOutcome::Timeout, {}), std::nullopt, "timeout", false},
    };
    for (const Case& c : cases) {
        const Result<std::uint8_t, Failure> got = ReadAddressEnd(c.end, 100);
        ASSERT_EQ(static_cast<bool>(got), c.address.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.address) << c.name;
            continue;
        }
        EXPECT_EQ(got.error().kind, FailureKind::NoReply) << c.name;
        EXPECT_NE(got.error().text.find(c.says), std::string::npos) << c.name << ": " << got.error().text;
        EXPECT_EQ(got.error().text.find("may have answered at once") != std::string::npos, c.collision)
            << c.name << ": " << got.error().text;
    }
}

}  // namespace
}  // namespace qh
