#pragma once
// The rules of one exchange that both roads to a sensor follow: how long
// request and reply take on the wire, what is still missing of a reply that
// has begun, how long it may pause, and which outcomes are worth asking again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/reply_validation.h"

namespace qh {

// Allowance for the device to turn the request around, on top of the wire
// time, and the most silence tolerated inside a reply that has begun.
inline constexpr int kTurnaroundMs = 100;

// The wire time of request and reply at `baud` (10 bits a byte: start, 8 data,
// stop) rounded up, plus kTurnaroundMs.
int DefaultTimeoutMs(std::int64_t requestBytes, std::int64_t replyBytes, std::int32_t baud);

// The wire time of `bytes` at `baud`, 10 bits a byte.
std::chrono::microseconds WireTime(std::size_t bytes, std::int32_t baud);
// The same in whole milliseconds, rounded up.
std::int64_t WireTimeMs(std::size_t bytes, std::int32_t baud);

// Bytes still to come before the reply that has begun is whole (at least 1):
// the rest of the reply expected, or of an exception (5 bytes) once its
// function byte says so. Waiting for the longer one costs an exception that
// comes after only its first byte the wire time of the difference, and saves
// every reply a wake-up.
std::size_t MissingReplyBytes(const ReplyExpectation& expected, std::span<const std::uint8_t> received);

// Silence allowed after each byte of a reply that has begun: the wire time of
// the bytes still short of the expected length plus the turnaround allowance.
int ReplyGapMs(const ReplyExpectation& expected, std::size_t receivedBytes, std::int32_t baud);

// How long connecting to a network line may take: the given timeout or
// kConnectWaitMs, never beyond kLongestConnectMs.
int ConnectWaitMs(std::optional<int> timeoutMs);

// When an exchange asks again, while its retries last.
enum class AskAgain : std::uint8_t {
    WithoutSoundReply,  // after silence or a bad reply
    OnSilence,          // after silence only: where a garbled reply would come back garbled
};

// An exception is the device's own answer: asking again gives the same.
inline bool WorthAnotherAttempt(ReplyOutcome outcome, AskAgain when = AskAgain::WithoutSoundReply) {
    if (when == AskAgain::OnSilence) return outcome == ReplyOutcome::Timeout;
    return outcome != ReplyOutcome::Answered && outcome != ReplyOutcome::Exception;
}

}  // namespace qh
