#pragma once
// --start, --length, --temp-offset and --hum-offset: the measurement query
// and its corrections, as the window's boxes take them.

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "cli/command_line.h"
#include "engine/measurement.h"

namespace qh::cli {

void AddMeasurementOptions(QCommandLineParser& parser);
Parsed<MeasurementOptions> ReadMeasurementOptions(const QCommandLineParser& parser);

}  // namespace qh::cli
