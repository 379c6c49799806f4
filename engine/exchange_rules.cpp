/*
 * Works out the times of an exchange from byte counts and the baud rate. WireTime is the base:
 * WireTimeMs rounds it up, DefaultTimeoutMs adds the turnaround, and ReplyGapMs applies that to
 * the bytes still missing.
 */
#include "engine/exchange_rules.h"

#include <algorithm>

#include "engine/limits.h"

namespace qh {

namespace {
constexpr int kBitsPerByte = 10;
}

int ConnectWaitMs(std::optional<int> timeoutMs) { return std::min(timeoutMs.value_or(kConnectWaitMs), kLongestConnectMs); }

int DefaultTimeoutMs(std::int64_t requestBytes, std::int64_t replyBytes, std::int32_t baud) {
    const std::int64_t wireMs = WireTimeMs(static_cast<std::size_t>(requestBytes + replyBytes), baud);
    // 8 bytes out and 9 back at 9600 baud take 17709 us, so 18 ms, and give 118 ms. The cap also
    // keeps the sum within an int.
    return static_cast<int>(std::min<std::int64_t>(wireMs + kTurnaroundMs, 3'600'000));
}

std::chrono::microseconds WireTime(std::size_t bytes, std::int32_t baud) {
    const std::int64_t bits = static_cast<std::int64_t>(bytes) * kBitsPerByte;
    // Adding baud - 1 rounds the division up: 8 bytes at 9600 baud give 8334 us, not 8333.
    return std::chrono::microseconds((bits * 1'000'000 + baud - 1) / std::max<std::int32_t>(baud, 1));
}

std::int64_t WireTimeMs(std::size_t bytes, std::int32_t baud) {
    return std::chrono::ceil<std::chrono::milliseconds>(WireTime(bytes, baud)).count();
}

std::size_t MissingReplyBytes(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    std::size_t whole = expected.length;
    // The function code is the second byte, so one byte can't yet tell an exception.
    if (received.size() >= 2)
        whole = received[1] == (expected.function | kExceptionFlag) ? kExceptionReplyLen : expected.length;
    return whole > received.size() ? whole - received.size() : 1;
}

int ReplyGapMs(const ReplyExpectation& expected, std::size_t receivedBytes, std::int32_t baud) {
    // Nothing missing still leaves the turnaround as the gap.
    const std::size_t missing = expected.length > receivedBytes ? expected.length - receivedBytes : 0;
    return DefaultTimeoutMs(0, static_cast<std::int64_t>(missing), baud);
}

}  // namespace qh
