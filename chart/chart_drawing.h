#pragma once
// What a chart of readings and the trend window draw alike: the zone the
// time axis speaks, its ticks, the lines of a reduced series with gaps, and
// round value ranges. Needs QCustomPlot.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/plot_reducer.h"

class QCPAxis;
class QCPAxisTickerText;
class QCPGraph;

namespace qh::chart {

inline const QColor kTemperatureColour(0xb7, 0x1c, 0x1c);  // dark red
inline const QColor kHumidityColour(0x15, 0x65, 0xc0);     // blue
inline const QColor kGridColour(0xdd, 0xdd, 0xdd);

// The colour of a device's line: device after device, the first in the
// colours above, from a few apart in hue (the cycle starts again after them).
QColor DeviceColour(Series s, std::size_t shade);
inline const QColor kTextColour(0x22, 0x22, 0x22);

// The zone the chart is shown in: its offset at the start and its name.
struct Zone {
    int offsetSeconds = 0;
    QString name;  // "UTC" or "CET, UTC+01:00"
};

Zone ZoneAt(std::int64_t ms, bool utc);
QDateTime Local(std::int64_t ms, const Zone& zone);

// Time labels on round times within [fromMs, toMs], at most maxTicks of them;
// a tick's key is its seconds from originMs.
QSharedPointer<QCPAxisTickerText> TimeTicker(std::int64_t originMs, std::int64_t fromMs, std::int64_t toMs,
                                             const Zone& zone, int maxTicks);

// The lines of one series: a new one wherever the reducer saw a break.
// x in seconds from fromMs.
std::vector<QList<QPointF>> Segments(const PlotReducer& data, Series s, std::int64_t fromMs,
                                     double secondsPerPixel);

// One series as graph data: its segments in order, a NaN between two of
// them, which the graph draws as a gap.
void SetGraphData(QCPGraph* graph, const std::vector<QList<QPointF>>& segments);

// A range around the readings that starts and ends on a tick of a 1-2-5
// step, about five ticks in all.
struct NiceRange {
    double low;
    double high;
    double step;
};
NiceRange RoundedRange(double low, double high);

// A value axis shown with its title, its line, ticks and labels in the
// quantity's colour, over the grey grid.
void StyleValueAxis(QCPAxis* axis, const QString& title, const QColor& colour);

}  // namespace qh::chart
