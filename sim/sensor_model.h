#pragma once
// The QH7421D as seen from the bus: its address, its two registers and the
// replies it gives to request frames. Pure logic, no I/O.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/frames.h"

namespace qh::sim {

inline constexpr std::size_t kRequestSize = 8;
inline constexpr std::size_t kRegisterCount = 2;  // 0 temperature, 1 humidity
// The device takes 0 up to the highest address the protocol leaves it.
inline constexpr std::uint8_t kHighestAssignableAddress = kHighestSettableAddress;
inline constexpr std::uint16_t kAddressRegister = 0x0B00;  // 06 0B 00 changes the address

enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
};

// True when the last two bytes hold the CRC-16/MODBUS of the others, low byte first.
bool HasValidCrc(std::span<const std::uint8_t> frame);
// Appends the CRC-16/MODBUS of bytes, low byte first.
void AppendCrc(std::vector<std::uint8_t>& bytes);

class SensorModel {
public:
    explicit SensorModel(std::uint8_t address) : address_(address) {}

    std::uint8_t Address() const { return address_; }
    std::uint16_t Register(std::size_t index) const { return registers_.at(index); }
    void SetRegister(std::size_t index, std::uint16_t value) { registers_.at(index) = value; }

    // The reply to one request frame; empty when the device stays silent
    // (wrong length or CRC, another address, a broadcast it does not know).
    std::vector<std::uint8_t> Handle(std::span<const std::uint8_t> request);

private:
    std::vector<std::uint8_t> ReadRegisters(std::span<const std::uint8_t> request) const;
    std::vector<std::uint8_t> ChangeAddress(std::span<const std::uint8_t> request);
    std::vector<std::uint8_t> ReadAddressReply() const;
    std::vector<std::uint8_t> Exception(std::uint8_t function, ExceptionCode code) const;

    std::uint8_t address_;
    std::array<std::uint16_t, kRegisterCount> registers_{};
};

}  // namespace qh::sim
