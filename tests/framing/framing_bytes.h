#pragma once
// Bytes as the framing tables write them: frames joined, a CRC appended, a
// Modbus TCP reply under its header.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "protocol/crc16.h"

namespace qh::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes WithCrc(Bytes bytes) {
    AppendCrc(bytes);
    return bytes;
}

inline Bytes Adu(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu) {
    Bytes adu{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0, 0,
              static_cast<std::uint8_t>(pdu.size() + 1), unit};
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    return adu;
}

}  // namespace qh::test
