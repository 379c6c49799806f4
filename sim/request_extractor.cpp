#include "sim/request_extractor.h"

#include <algorithm>

namespace qh::sim {

void RequestExtractor::Feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<RequestFrame> RequestExtractor::Next() {
    std::size_t start = 0;
    std::optional<RequestFrame> frame;
    while (buffer_.size() - start >= kRequestSize) {
        const auto candidate = std::span(buffer_).subspan(start, kRequestSize);
        if (HasValidCrc(candidate)) {
            frame.emplace();
            std::ranges::copy(candidate, frame->begin());
            start += kRequestSize;
            break;
        }
        ++start;
        ++skipped_;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    return frame;
}

}  // namespace qh::sim
