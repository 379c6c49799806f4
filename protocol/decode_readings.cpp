#include "protocol/decode_readings.h"

#include "protocol/numeric_text.h"

#include <algorithm>

namespace qh {
namespace {

constexpr std::uint16_t kInvalidRegister = 65535;
constexpr std::uint16_t kHighestNonNegative = 20000;

// Slot of the first register: 0, except for a start address with a negative
// whole part, which pushes every register off the read-outs.
std::int64_t FirstSlot(std::string_view startText) {
    const auto w = WholePart(startText);
    if (!w || *w == 0) return 0;
    // WholePart saturates at 1e15, so this cannot overflow.
    const std::int64_t slot = (*w - 1) * 2;
    return slot > 1 ? 0 : slot;
}

RegisterReading Decode(std::uint16_t value, std::int64_t slot, std::string_view tAdjText, std::string_view hAdjText) {
    RegisterReading reading;
    reading.Slot = slot;
    reading.RawValue = value;
    if (value == kInvalidRegister) {
        reading.Invalid = true;
        reading.DisplayText = "0";
    } else if (value <= kHighestNonNegative) {
        const std::string_view correction = (slot % 2 == 0) ? tAdjText : hAdjText;
        reading.DisplayText = TwoDecimalSum(correction, value);
    } else {
        // 16-bit two's complement; the correction is not applied here
        reading.DisplayText = TwoDecimalText(static_cast<std::int64_t>(value) - 65536);
    }
    if (slot != 0 && slot != 1) reading.DisplayText.reset();
    return reading;
}

}  // namespace

DecodeResult DecodeReadings(std::span<const std::uint8_t> bytes, std::int16_t replyLen,
                            std::string_view startText, std::string_view tAdjText,
                            std::string_view hAdjText) {
    DecodeResult result;
    const std::int64_t slot0 = FirstSlot(startText);
    const int lastOffset = replyLen - 3;  // taken once: the CRC bytes are never decoded
    // one allocation for the registers the loop below takes
    const std::int64_t lastWhole = std::min<std::int64_t>(lastOffset, static_cast<std::int64_t>(bytes.size()) - 2);
    if (lastWhole >= 3) result.Readings.reserve(static_cast<std::size_t>((lastWhole - 3) / 2 + 1));
    std::int64_t position = 0;
    for (int offset = 3; offset <= lastOffset && static_cast<std::size_t>(offset) + 1 < bytes.size(); offset += 2) {
        const auto value = static_cast<std::uint16_t>(bytes[offset] * 256 + bytes[offset + 1]);
        RegisterReading reading = Decode(value, slot0 + position, tAdjText, hAdjText);
        if (reading.Invalid) ++result.InvalidCount;
        result.Readings.push_back(std::move(reading));
        ++position;
    }
    return result;
}

}  // namespace qh
