#pragma once
// The measurement query and its readings, with the window's meaning of its
// boxes: start and length build the query, and the reply is decoded by
// DecodeReadings with the start and both corrections.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "protocol/reply_validation.h"

namespace qh {

struct MeasurementOptions {
    std::uint8_t start = 0;
    std::uint8_t length = 2;
    QString tempOffset = QStringLiteral("0");
    QString humOffset = QStringLiteral("0");
};

struct MeasurementRequest {
    QByteArray frame;  // sealed
    ReplyExpectation expected;
};
MeasurementRequest BuildMeasurement(std::uint8_t device, const MeasurementOptions& options);

// What one reply gives, as the window would show it.
struct Readings {
    std::optional<std::uint16_t> register0;  // raw, in register order
    std::optional<std::uint16_t> register1;
    QString temperature;  // the read-out's text; empty: the read-out stays unchanged
    QString humidity;
    bool temperatureInvalid = false;  // its register held 65535
    bool humidityInvalid = false;
};
Readings DecodeMeasurement(const QByteArray& reply, const MeasurementOptions& options);

}  // namespace qh
