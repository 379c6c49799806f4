#pragma once
// Hexadecimal renderings of bytes as the window shows them.

#include <cstdint>
#include <span>
#include <string>

namespace qh {

// Exactly two upper-case hex digits: 0 -> "00", 10 -> "0A", 255 -> "FF".
std::string FormatHex(std::uint8_t bb);

// Each byte's hex text followed by one space ("01 03 ... 0B ").
std::string CommandText(std::span<const std::uint8_t> bytes);

// One space followed by each byte's hex text (" 01 03 ... 66"); empty for none.
std::string ReceiveText(std::span<const std::uint8_t> bytes);

}  // namespace qh
