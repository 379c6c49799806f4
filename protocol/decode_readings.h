#pragma once
// Decoding of a measurement reply into the texts of the two read-outs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct RegisterReading {
    std::int64_t Slot = 0;          // read-out slot: 0 temperature, 1 humidity; may be < 0
    std::uint16_t RawValue = 0;     // register value as received
    bool Invalid = false;           // RawValue == 65535
    std::optional<std::string> DisplayText;  // none: leave the read-out unchanged
};

struct DecodeResult {
    std::vector<RegisterReading> Readings;  // register order
    int InvalidCount = 0;
};

// bytes: as received, any length. replyLen: ReplyLen of the query. The three
// texts: txtStartID, txtTAdj and txtHAdj as they are when the reply arrives.
DecodeResult DecodeReadings(std::span<const std::uint8_t> bytes, std::int16_t replyLen,
                            std::string_view startText, std::string_view tAdjText,
                            std::string_view hAdjText);

}  // namespace qh
