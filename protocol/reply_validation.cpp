#include "protocol/reply_validation.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/frames.h"

namespace qh {

namespace {

// Function codes with the top bit set cannot be told from their exception
// replies; such requests only ever get their normal reply length.
bool IsExceptionReply(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    return (expected.function & kExceptionFlag) == 0 && received.size() >= kExceptionReplyLen &&
           received[1] == (expected.function | kExceptionFlag);
}

}  // namespace

bool FromExpectedDevice(const ReplyExpectation& expected, std::uint8_t address) {
    if (!expected.device) return true;
    return address == *expected.device || (expected.alsoDevice && address == *expected.alsoDevice);
}

std::size_t ReplyLengthAt(const ReplyExpectation& expected, std::span<const std::uint8_t> reply) {
    if (reply.empty() || !FromExpectedDevice(expected, reply[0])) return 0;
    if (reply.size() < 2) return expected.length;
    if ((expected.function & kExceptionFlag) == 0 && reply[1] == (expected.function | kExceptionFlag)) return kExceptionReplyLen;
    if (reply[1] != expected.function) return 0;
    return reply.size() < 3 || reply[2] == expected.thirdByte ? expected.length : 0;
}

ReplyExpectation ExpectationFor(std::span<const std::uint8_t, 8> request) {
    return ExpectationFor(RequestOf(Frame{request[0], request[1], request[2], request[3], request[4], request[5], 0, 0}));
}

ReplyExpectation ExpectationFor(const Request& request) {
    ReplyExpectation expected;
    const std::vector<std::uint8_t>& pdu = request.pdu;
    expected.function = pdu.empty() ? 0 : pdu[0];
    if (request == RequestOf(ReadAddressContent())) {
        // Addressed to 250, which no device holds: whoever is attached answers.
        expected.kind = RequestKind::ReadAddress;
        expected.length = static_cast<std::size_t>(kReadAddressReplyLen);
        expected.thirdByte = 0x02;
        return expected;
    }
    const std::uint8_t last = pdu.empty() ? 0 : pdu.back();
    if (pdu.size() >= 2 && pdu[0] == kChangeAddressFunction && pdu[1] == kChangeAddressSubFunction) {
        // The device may answer from its new address or still from the old one.
        expected.kind = RequestKind::ChangeAddress;
        expected.length = static_cast<std::size_t>(kChangeAddressReplyLen);
        expected.thirdByte = kChangeAddressSubFunction;
        expected.device = last;
        expected.alsoDevice = request.unit;
        return expected;
    }
    expected.kind = RequestKind::Measurement;
    expected.length = static_cast<std::size_t>(MeasurementReplyLen(last));
    expected.thirdByte = static_cast<std::uint8_t>(2 * last);
    expected.device = request.unit;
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
    if (!CrcHolds(reply)) return {ReplyOutcome::BadCrc};
    if (!FromExpectedDevice(expected, reply[0])) return {ReplyOutcome::OtherDevice};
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
    case 0x0A: return "gateway path unavailable";
    case 0x0B: return "gateway target device failed to respond";
    default: return {};
    }
}

}  // namespace qh
