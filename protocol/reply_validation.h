#pragma once
// Judging a reply against the request it answers: CRC, device address,
// function code, byte count and exception code. The window trusts the
// framing; callers that need to know whether a reply is sound ask here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/frames.h"

namespace qh {

enum class RequestKind : std::uint8_t { Measurement, ReadAddress, ChangeAddress };

enum class ReplyOutcome : std::uint8_t {
    Answered,     // a whole, sound reply from the device asked
    Timeout,      // nothing came
    BadCrc,       // a whole reply whose CRC does not match
    OtherDevice,  // a sound reply from another address
    Exception,    // a sound exception reply (function | 0x80 and a code)
    ShortReply,   // fewer bytes than the reply needs
    BadReply,     // sound and from the right device, but the function code or
                  // byte count does not fit the request
    PortError,    // the line failed before the exchange ended (never a judgement of bytes)
};

// Every exception reply is 5 bytes: address, function | 0x80, code, CRC.
inline constexpr std::size_t kExceptionReplyLen = 5;
inline constexpr std::uint8_t kExceptionFlag = 0x80;

// What a request frame expects back.
struct ReplyExpectation {
    RequestKind kind = RequestKind::Measurement;
    std::uint8_t function = 0;
    std::size_t length = 0;           // of a normal reply
    std::uint8_t thirdByte = 0;       // byte count, or the change's sub-function
    std::optional<std::uint8_t> device;     // nothing: any device may answer
    std::optional<std::uint8_t> alsoDevice; // a second address that counts as the device
};

// From a request: the fixed read-address request, a change-address request
// (function 06, sub-function 0B), or else a measurement query of the PDU's
// last byte registers (its reply 5 + 2n bytes).
ReplyExpectation ExpectationFor(const Request& request);
// The same from the bytes 0 to 5 of a request frame.
ReplyExpectation ExpectationFor(std::span<const std::uint8_t, 8> request);

// Whether a reply from `address` counts as the device's.
bool FromExpectedDevice(const ReplyExpectation& expected, std::uint8_t address);
// The length of the reply that `reply` begins (an exception reply once its
// function byte says so, else the expected length); 0 when its first two
// bytes fit no reply to the request: another address, another function, or
// another third byte (byte count or sub-function).
std::size_t ReplyLengthAt(const ReplyExpectation& expected, std::span<const std::uint8_t> reply);

// Whether `received` already holds a whole reply: the expected length, or an
// exception reply recognised by its function byte. The length of that reply,
// or 0 while more bytes are needed.
std::size_t CompleteReplyLength(const ReplyExpectation& expected, std::span<const std::uint8_t> received);

struct ReplyCheck {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::uint8_t exceptionCode = 0;  // with Exception
};

// Judges what was received for the request (bytes past a whole reply are
// ignored).
ReplyCheck ValidateReply(const ReplyExpectation& expected, std::span<const std::uint8_t> received);

// "answered", "timeout", "bad_crc", "other_device", "exception",
// "short_reply", "bad_reply", "port_error".
std::string_view OutcomeName(ReplyOutcome outcome);

// The standard Modbus meaning of an exception code ("illegal function", ...,
// a Modbus TCP gateway's "gateway path unavailable");
// empty for codes without one.
std::string_view ExceptionCodeName(std::uint8_t code);

}  // namespace qh
