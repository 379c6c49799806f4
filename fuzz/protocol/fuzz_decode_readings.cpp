// DecodeReadings on arbitrary input. Layout: 2 bytes ReplyLen (low byte
// first), 3 bytes giving the lengths of the start, temperature-correction and
// humidity-correction texts, the three texts, then the received bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "protocol/decode_readings.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    if (input.size() < 5) return 0;
    const auto replyLen = static_cast<std::int16_t>(input[0] | (input[1] << 8));
    std::size_t lengths[3] = {input[2], input[3], input[4]};
    input = input.subspan(5);
    std::string_view texts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = std::min(lengths[i], input.size());
        texts[i] = std::string_view(reinterpret_cast<const char*>(input.data()), n);
        input = input.subspan(n);
    }

    const qh::DecodeResult result = qh::DecodeReadings(input, replyLen, texts[0], texts[1], texts[2]);

    const long byLen = std::max(0L, (static_cast<long>(replyLen) - 4) / 2);
    const long byBytes = input.size() < 5 ? 0 : static_cast<long>((input.size() - 3) / 2);
    Check(static_cast<long>(result.Readings.size()) == std::min(byLen, byBytes));
    int invalid = 0;
    for (std::size_t i = 0; i < result.Readings.size(); ++i) {
        const qh::RegisterReading& r = result.Readings[i];
        Check(r.RawValue == input[3 + 2 * i] * 256 + input[4 + 2 * i]);
        Check(r.Invalid == (r.RawValue == 65535));
        Check(r.Slot == result.Readings[0].Slot + static_cast<std::int64_t>(i));
        if (r.Slot != 0 && r.Slot != 1) Check(!r.DisplayText);
        if (r.Invalid) ++invalid;
    }
    Check(result.InvalidCount == invalid);
    return 0;
}
