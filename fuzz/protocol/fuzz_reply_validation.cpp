// ValidateReply on arbitrary input. Layout: 8 bytes of request frame, then
// the received bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/reply_validation.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (input.size() < 8) return 0;
    const qh::ReplyExpectation expected = qh::ExpectationFor(input.first<8>());
    const auto received = input.subspan(8);

    const std::size_t whole = qh::CompleteReplyLength(expected, received);
    Check(whole <= received.size());
    Check(whole == 0 || whole == expected.length || whole == qh::kExceptionReplyLen);

    const qh::ReplyCheck check = qh::ValidateReply(expected, received);
    Check(!qh::OutcomeName(check.outcome).empty());
    Check((check.outcome == qh::ReplyOutcome::Timeout) == received.empty());
    Check((check.outcome == qh::ReplyOutcome::ShortReply) == (!received.empty() && whole == 0));
    Check(check.outcome == qh::ReplyOutcome::Exception || check.exceptionCode == 0);
    // Bytes after a whole reply never change the verdict.
    if (whole != 0) {
        const qh::ReplyCheck trimmed = qh::ValidateReply(expected, received.first(whole));
        Check(trimmed.outcome == check.outcome && trimmed.exceptionCode == check.exceptionCode);
    }
    return 0;
}
