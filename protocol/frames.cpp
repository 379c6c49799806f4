#include "protocol/frames.h"

#include "protocol/crc16.h"

namespace qh {

Frame MeasurementQueryContent(std::uint8_t device, std::uint8_t function, std::uint8_t start, std::uint8_t count) {
    return Frame{device, function, 0x00, start, 0x00, count, 0x00, 0x00};
}

Frame ReadAddressContent() {
    return Frame{kReadAddressTarget, kReadAddressFunction, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00};
}

Frame ChangeAddressContent(std::uint8_t current, std::uint8_t next) {
    return Frame{current, kChangeAddressFunction, kChangeAddressSubFunction, 0x00, 0x00, next, 0x00, 0x00};
}

Request RequestOf(const Frame& frame) { return {frame[0], {frame.begin() + 1, frame.begin() + 6}}; }

Frame Sealed(Frame frame) {
    const CrcBytes crc = Crc16(frame, 5);
    frame[6] = crc.HiByte;
    frame[7] = crc.LoByte;
    return frame;
}

}  // namespace qh
