#pragma once
// --start, --length, --temp-offset and --hum-offset: the measurement query
// and its corrections, as the window's boxes take them.

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "engine/measurement.h"

namespace qh::cli {

void AddMeasurementOptions(QCommandLineParser& parser);
std::optional<MeasurementOptions> ReadMeasurementOptions(const QCommandLineParser& parser, QString& error);

}  // namespace qh::cli
