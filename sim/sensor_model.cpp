#include "sim/sensor_model.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/frames.h"

namespace qh::sim {

namespace {

constexpr std::uint8_t kReadRegistersFunction = 0x03;
constexpr std::uint16_t kMaxReadCount = 125;  // Modbus limit for one read

std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

}  // namespace

bool HasValidCrc(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3) {
        return false;
    }
    const auto content = frame.first(frame.size() - 2);
    const std::uint16_t crc = Crc16Value(content);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void AppendCrc(std::vector<std::uint8_t>& bytes) {
    const std::uint16_t crc = Crc16Value(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

std::vector<std::uint8_t> SensorModel::Handle(std::span<const std::uint8_t> request) {
    if (request.size() != kRequestSize || !HasValidCrc(request)) {
        return {};
    }
    const Frame readAddress = Sealed(ReadAddressContent());
    if (std::ranges::equal(request, readAddress)) {
        return ReadAddressReply();
    }
    if (request[0] != address_) {
        return {};
    }
    switch (request[1]) {
    case kReadRegistersFunction:
        return ReadRegisters(request);
    case kChangeAddressFunction:
        return ChangeAddress(request);
    default:
        return Exception(request[1], ExceptionCode::IllegalFunction);
    }
}

std::vector<std::uint8_t> SensorModel::ReadRegisters(std::span<const std::uint8_t> request) const {
    const std::uint16_t start = Word(request, 2);
    const std::uint16_t count = Word(request, 4);
    if (count == 0 || count > kMaxReadCount) {
        return Exception(request[1], ExceptionCode::IllegalDataValue);
    }
    if (start + count > static_cast<int>(kRegisterCount)) {
        return Exception(request[1], ExceptionCode::IllegalDataAddress);
    }
    std::vector<std::uint8_t> reply{address_, request[1], static_cast<std::uint8_t>(2 * count)};
    for (std::size_t i = start; i < start + count; ++i) {
        reply.push_back(static_cast<std::uint8_t>(registers_[i] >> 8));
        reply.push_back(static_cast<std::uint8_t>(registers_[i] & 0xFF));
    }
    AppendCrc(reply);
    return reply;
}

// addr 06 0B 00 00 new: a write of the address register. The reply already
// comes from the new address.
std::vector<std::uint8_t> SensorModel::ChangeAddress(std::span<const std::uint8_t> request) {
    if (Word(request, 2) != kAddressRegister) {
        return Exception(request[1], ExceptionCode::IllegalDataAddress);
    }
    const std::uint16_t next = Word(request, 4);
    if (next > kHighestAssignableAddress) {
        return Exception(request[1], ExceptionCode::IllegalDataValue);
    }
    address_ = static_cast<std::uint8_t>(next);
    std::vector<std::uint8_t> reply{address_, kChangeAddressFunction, kChangeAddressSubFunction, address_};
    AppendCrc(reply);
    return reply;
}

std::vector<std::uint8_t> SensorModel::ReadAddressReply() const {
    std::vector<std::uint8_t> reply{address_, kReadAddressFunction, 0x02, 0x00, address_};
    AppendCrc(reply);
    return reply;
}

std::vector<std::uint8_t> SensorModel::Exception(std::uint8_t function, ExceptionCode code) const {
    std::vector<std::uint8_t> reply{address_, static_cast<std::uint8_t>(function | 0x80),
                                    static_cast<std::uint8_t>(code)};
    AppendCrc(reply);
    return reply;
}

}  // namespace qh::sim
