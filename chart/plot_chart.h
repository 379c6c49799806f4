#pragma once
// The chart of a logged run: temperature (left axis, °C) and humidity (right
// axis, %) over time, drawn with Qt Charts from the reduced columns and
// written as PNG or SVG. Needs a QApplication (the offscreen platform will do).

#include "cli/chart_spec.h"
#include "cli/plot_reducer.h"

class QIODevice;

namespace qh::chart {

using cli::ChartFormat;
using cli::ChartSpec;
using cli::PlotReducer;

// Draws and writes the chart to `out`; false with *error set when writing fails.
bool WriteChart(const PlotReducer& data, const ChartSpec& spec, ChartFormat format, QIODevice& out,
                QString* error);

}  // namespace qh::chart
