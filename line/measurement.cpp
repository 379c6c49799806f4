#include "line/measurement.h"

#include <span>

#include "oneshot/read_texts.h"
#include "protocol/frames.h"
#include "protocol/numeric_text.h"

namespace qh {

MeasurementRequest BuildMeasurement(std::uint8_t device, const MeasurementOptions& options) {
    const Frame frame = Sealed(MeasurementQueryContent(device, kReadFunction, options.start, options.length));
    return {QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())), ExpectationFor(frame)};
}

Readings DecodeMeasurement(const QByteArray& reply, const MeasurementOptions& options) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                              static_cast<std::size_t>(reply.size()));
    const ReadingTexts texts = DecodeReadingTexts(bytes, options.start, options.length, options.tempOffset.toStdString(),
                                                  options.humOffset.toStdString());
    return {texts.register0,
            texts.register1,
            QString::fromStdString(texts.temperature),
            QString::fromStdString(texts.humidity),
            texts.temperatureInvalid,
            texts.humidityInvalid};
}

}  // namespace qh
