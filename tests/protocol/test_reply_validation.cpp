// Judging replies against their requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WithCrc(Bytes bytes) {
    const std::uint16_t crc = Crc16Value(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

Bytes Joined(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Frame kTwoRegisters = Sealed(MeasurementQueryContent(1, 3, 0, 2));
const Frame kOneRegister = Sealed(MeasurementQueryContent(1, 3, 0, 1));
const Frame kReadAddress = Sealed(ReadAddressContent());
const Frame kChange1To2 = Sealed(ChangeAddressContent(1, 2));

struct Case {
    const char* name;
    Frame request;
    Bytes received;
    ReplyOutcome outcome;
    std::uint8_t exceptionCode = 0;
};

const Case kCases[] = {
    {"measurement_sound", kTwoRegisters, {0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66}, ReplyOutcome::Answered},
    {"measurement_trailing_noise_ignored", kTwoRegisters, {0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66, 0xAA, 0x00}, ReplyOutcome::Answered},
    {"one_register", kOneRegister, {0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44}, ReplyOutcome::Answered},
    {"nothing", kTwoRegisters, {}, ReplyOutcome::Timeout},
    {"one_byte", kTwoRegisters, {0x01}, ReplyOutcome::ShortReply},
    {"cut_before_crc", kTwoRegisters, {0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94}, ReplyOutcome::ShortReply},
    {"one_register_answer_to_two", kTwoRegisters, WithCrc({0x01, 0x03, 0x02, 0x09, 0xE2}), ReplyOutcome::ShortReply},
    {"crc_last_bit_flipped", kTwoRegisters, {0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x67}, ReplyOutcome::BadCrc},
    {"crc_bytes_swapped", kTwoRegisters, {0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x66, 0x54}, ReplyOutcome::BadCrc},
    {"other_device", kTwoRegisters, WithCrc({0x02, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94}), ReplyOutcome::OtherDevice},
    {"other_function", kTwoRegisters, WithCrc({0x01, 0x04, 0x04, 0x09, 0xE2, 0x11, 0x94}), ReplyOutcome::BadReply},
    {"wrong_byte_count", kTwoRegisters, WithCrc({0x01, 0x03, 0x02, 0x09, 0xE2, 0x11, 0x94}), ReplyOutcome::BadReply},
    {"exception_illegal_address", kTwoRegisters, WithCrc({0x01, 0x83, 0x02}), ReplyOutcome::Exception, 0x02},
    {"exception_followed_by_noise", kTwoRegisters, Joined(WithCrc({0x01, 0x83, 0x01}), {0x55, 0x55}), ReplyOutcome::Exception, 0x01},
    {"exception_bad_crc", kTwoRegisters, {0x01, 0x83, 0x02, 0x00, 0x00}, ReplyOutcome::BadCrc},
    {"exception_other_device", kTwoRegisters, WithCrc({0x07, 0x83, 0x02}), ReplyOutcome::OtherDevice},
    {"exception_cut", kTwoRegisters, {0x01, 0x83, 0x02, 0xC0}, ReplyOutcome::ShortReply},
    {"read_address_sound", kReadAddress, WithCrc({0x05, 0x25, 0x02, 0x00, 0x05}), ReplyOutcome::Answered},
    {"read_address_any_device", kReadAddress, WithCrc({0xF9, 0x25, 0x02, 0x00, 0xF9}), ReplyOutcome::Answered},
    {"read_address_exception", kReadAddress, WithCrc({0x05, 0xA5, 0x01}), ReplyOutcome::Exception, 0x01},
    {"read_address_short", kReadAddress, WithCrc({0x05, 0x25, 0x02}) , ReplyOutcome::ShortReply},
    {"read_address_bad_crc", kReadAddress, {0x05, 0x25, 0x02, 0x00, 0x05, 0x00, 0x00}, ReplyOutcome::BadCrc},
    {"change_from_new_address", kChange1To2, WithCrc({0x02, 0x06, 0x0B, 0x02}), ReplyOutcome::Answered},
    {"change_from_old_address", kChange1To2, WithCrc({0x01, 0x06, 0x0B, 0x01}), ReplyOutcome::Answered},
    {"change_from_third_address", kChange1To2, WithCrc({0x03, 0x06, 0x0B, 0x03}), ReplyOutcome::OtherDevice},
    {"change_wrong_sub_function", kChange1To2, WithCrc({0x02, 0x06, 0x0C, 0x02}), ReplyOutcome::BadReply},
    {"change_refused", kChange1To2, WithCrc({0x01, 0x86, 0x03}), ReplyOutcome::Exception, 0x03},
};

class ValidateReplyTable : public ::testing::TestWithParam<Case> {};

TEST_P(ValidateReplyTable, Outcome) {
    const Case& c = GetParam();
    const ReplyCheck check = ValidateReply(ExpectationFor(c.request), c.received);
    EXPECT_EQ(OutcomeName(check.outcome), OutcomeName(c.outcome));
    EXPECT_EQ(check.exceptionCode, c.exceptionCode);
}

INSTANTIATE_TEST_SUITE_P(Replies, ValidateReplyTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectationFor, LengthsOfTheThreeRequests) {
    EXPECT_EQ(ExpectationFor(kOneRegister).length, 7u);
    EXPECT_EQ(ExpectationFor(kTwoRegisters).length, 9u);
    EXPECT_EQ(ExpectationFor(kReadAddress).length, 7u);
    EXPECT_EQ(ExpectationFor(kReadAddress).kind, RequestKind::ReadAddress);
    EXPECT_EQ(ExpectationFor(kChange1To2).length, 6u);
    EXPECT_EQ(ExpectationFor(kChange1To2).kind, RequestKind::ChangeAddress);
}

TEST(CompleteReplyLength, WholeAtTheExpectedLengthOrAsAnExceptionReply) {
    const ReplyExpectation two = ExpectationFor(kTwoRegisters);
    const Bytes reply{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66};
    for (std::size_t n = 0; n < reply.size(); ++n)
        EXPECT_EQ(CompleteReplyLength(two, std::span(reply).first(n)), 0u) << n;
    EXPECT_EQ(CompleteReplyLength(two, reply), 9u);

    const Bytes exception = WithCrc({0x01, 0x83, 0x02});
    EXPECT_EQ(CompleteReplyLength(two, std::span(exception).first(4)), 0u);
    EXPECT_EQ(CompleteReplyLength(two, exception), 5u);

    // A function with the top bit set has no exception reply of its own.
    const ReplyExpectation high = ExpectationFor(Sealed(MeasurementQueryContent(1, 0x83, 0, 2)));
    EXPECT_EQ(CompleteReplyLength(high, exception), 0u);
}

TEST(OutcomeName, TheNamesTheLogsShow) {
    EXPECT_EQ(OutcomeName(ReplyOutcome::Answered), "answered");
    EXPECT_EQ(OutcomeName(ReplyOutcome::Timeout), "timeout");
    EXPECT_EQ(OutcomeName(ReplyOutcome::BadCrc), "bad_crc");
    EXPECT_EQ(OutcomeName(ReplyOutcome::OtherDevice), "other_device");
    EXPECT_EQ(OutcomeName(ReplyOutcome::Exception), "exception");
    EXPECT_EQ(OutcomeName(ReplyOutcome::ShortReply), "short_reply");
    EXPECT_EQ(OutcomeName(ReplyOutcome::BadReply), "bad_reply");
}

}  // namespace
}  // namespace qh
