#include "protocol/hex_text.h"

namespace qh {

std::string FormatHex(std::uint8_t bb) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[bb >> 4], kDigits[bb & 0x0F]};
}

std::string CommandText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        text += FormatHex(b);
        text += ' ';
    }
    return text;
}

std::string ReceiveText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        text += ' ';
        text += FormatHex(b);
    }
    return text;
}

}  // namespace qh
