#pragma once
// The chart of a logged run: temperature (left axis, °C) and humidity (right
// axis, %) over time, a line of each for every device, drawn with QCustomPlot
// from the reduced columns and written as PNG or SVG. Needs a QApplication (the offscreen platform will do).

#include "chart/chart_spec.h"
#include "chart/device_plots.h"
#include "protocol/result.h"

class QIODevice;

namespace qh::chart {

// Draws and writes the chart to `out`, or says why it could not.
Result<void, QString> WriteChart(const DevicePlots& data, const ChartSpec& spec, ChartFormat format, QIODevice& out);

}  // namespace qh::chart
