#pragma once
// The line settings text "<baud>,N,8,1". Only no parity, 8 data bits and
// 1 stop bit are supported; any other text is refused as a whole.

#include <QString>
#include <optional>

namespace qh {

struct LineSettings {
    qint32 baudRate = 9600;
};

// Blanks around fields and the case of "N" are ignored. The baud rate is a
// positive decimal number; whether the device takes it is known at open.
std::optional<LineSettings> ParseLineSettings(const QString& text);

// Canonical form, e.g. "9600,N,8,1".
QString FormatLineSettings(const LineSettings& settings);

}  // namespace qh
