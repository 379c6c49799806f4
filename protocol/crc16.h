#pragma once
// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR).

#include <cstdint>
#include <span>
#include <vector>

namespace qh {

// The result as the window keeps it: HiByte holds the LOW-order byte of the
// CRC and LoByte the HIGH-order byte. Frames carry HiByte at byte 6 and LoByte
// at byte 7, which puts the low-order byte on the line first.
struct CrcBytes {
    std::uint8_t HiByte = 0xFF;
    std::uint8_t LoByte = 0xFF;
};

// CRC over bytes 0 to j of cmdstring. With j below 0 no byte is included
// (FF FF); j beyond the end is bounded by the end.
CrcBytes Crc16(std::span<const std::uint8_t> cmdstring, std::int16_t j);

// The CRC as a 16-bit number (0x4B37 over "123456789").
std::uint16_t Crc16Value(std::span<const std::uint8_t> bytes);

// Appends the CRC of `bytes`, low-order byte first, as a frame carries it.
void AppendCrc(std::vector<std::uint8_t>& bytes);

// Whether the last two bytes hold the CRC of the others (false below 3 bytes).
bool CrcHolds(std::span<const std::uint8_t> frame);

}  // namespace qh
