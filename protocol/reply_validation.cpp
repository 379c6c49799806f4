#include "protocol/reply_validation.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/frames.h"

namespace qh {

namespace {

// The last two bytes carry the CRC of the others, low-order byte first.
bool CrcMatches(std::span<const std::uint8_t> reply) {
    const std::uint16_t crc = Crc16Value(reply.first(reply.size() - 2));
    return reply[reply.size() - 2] == (crc & 0xFF) && reply[reply.size() - 1] == (crc >> 8);
}

bool FromDevice(const ReplyExpectation& expected, std::uint8_t address) {
    if (!expected.device) return true;
    return address == *expected.device || (expected.alsoDevice && address == *expected.alsoDevice);
}

// Function codes with the top bit set cannot be told from their exception
// replies; such requests only ever get their normal reply length.
bool IsExceptionReply(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    return (expected.function & kExceptionFlag) == 0 && received.size() >= kExceptionReplyLen &&
           received[1] == (expected.function | kExceptionFlag);
}

}  // namespace

ReplyExpectation ExpectationFor(std::span<const std::uint8_t, 8> request) {
    ReplyExpectation expected;
    expected.function = request[1];
    const Frame readAddress = Sealed(ReadAddressContent());
    if (std::ranges::equal(request, readAddress)) {
        // Addressed to 250, which no device holds: whoever is attached answers.
        expected.kind = RequestKind::ReadAddress;
        expected.length = static_cast<std::size_t>(kReadAddressReplyLen);
        expected.thirdByte = 0x02;
        return expected;
    }
    if (request[1] == kChangeAddressFunction && request[2] == kChangeAddressSubFunction) {
        // The device may answer from its new address or still from the old one.
        expected.kind = RequestKind::ChangeAddress;
        expected.length = static_cast<std::size_t>(kChangeAddressReplyLen);
        expected.thirdByte = kChangeAddressSubFunction;
        expected.device = request[5];
        expected.alsoDevice = request[0];
        return expected;
    }
    expected.kind = RequestKind::Measurement;
    expected.length = static_cast<std::size_t>(MeasurementReplyLen(request[5]));
    expected.thirdByte = static_cast<std::uint8_t>(2 * request[5]);
    expected.device = request[0];
    return expected;
}

std::size_t CompleteReplyLength(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    if (IsExceptionReply(expected, received)) return kExceptionReplyLen;
    if (received.size() >= expected.length) return expected.length;
    return 0;
}

ReplyCheck ValidateReply(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    if (received.empty()) return {ReplyOutcome::Timeout};
    const std::size_t length = CompleteReplyLength(expected, received);
    if (length == 0) return {ReplyOutcome::ShortReply};
    const auto reply = received.first(length);
    if (!CrcMatches(reply)) return {ReplyOutcome::BadCrc};
    if (!FromDevice(expected, reply[0])) return {ReplyOutcome::OtherDevice};
    if (IsExceptionReply(expected, reply)) return {ReplyOutcome::Exception, reply[2]};
    if (reply[1] != expected.function || reply[2] != expected.thirdByte) return {ReplyOutcome::BadReply};
    return {ReplyOutcome::Answered};
}

std::string_view OutcomeName(ReplyOutcome outcome) {
    switch (outcome) {
    case ReplyOutcome::Answered: return "answered";
    case ReplyOutcome::Timeout: return "timeout";
    case ReplyOutcome::BadCrc: return "bad_crc";
    case ReplyOutcome::OtherDevice: return "other_device";
    case ReplyOutcome::Exception: return "exception";
    case ReplyOutcome::ShortReply: return "short_reply";
    case ReplyOutcome::BadReply: return "bad_reply";
    case ReplyOutcome::PortError: return "port_error";
    }
    return "unknown";
}

std::string_view ExceptionCodeName(std::uint8_t code) {
    switch (code) {
    case 0x01: return "illegal function";
    case 0x02: return "illegal data address";
    case 0x03: return "illegal data value";
    case 0x04: return "device failure";
    case 0x05: return "acknowledge";
    case 0x06: return "device busy";
    default: return {};
    }
}

}  // namespace qh
