#pragma once
// The chart of a logged run: temperature (left axis, °C) and humidity (right
// axis, %) over time, drawn with Qt Charts from the reduced columns and
// written as PNG or SVG. Needs a QApplication (the offscreen platform will do).

#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>

#include "cli/plot_reducer.h"

class QIODevice;

namespace qh::cli {

enum class ChartFormat { Png, Svg };

// From the output file's suffix (.png or .svg, any case); none: neither.
std::optional<ChartFormat> ChartFormatFor(const QString& path);

struct ChartSpec {
    QString title;                          // the user's; empty: the device line alone
    QString port;                           // empty: not known (a log does not say)
    std::set<int> devices;
    std::optional<std::int64_t> fromMs;     // the time range asked for; none: the data's
    std::optional<std::int64_t> toMs;
    bool utc = false;                       // false: the local time zone
    long skippedRows = 0;
    QSize size{1200, 700};
};

inline constexpr QSize kMinChartSize{480, 320};
inline constexpr QSize kMaxChartSize{8000, 8000};

// Columns for the reducer of a chart this size: about two per pixel.
std::size_t ReducerCapacityFor(QSize size);

// Draws and writes the chart to `out`; false with *error set when writing fails.
bool WriteChart(const PlotReducer& data, const ChartSpec& spec, ChartFormat format, QIODevice& out,
                QString* error);

}  // namespace qh::cli
