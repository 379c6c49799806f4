#include "chart/chart_drawing.h"

#include <QTimeZone>
#include <cmath>
#include <iterator>
#include <limits>
#include <qcustomplot.h>

#include "chart/time_ticks.h"

namespace qh::chart {

QColor DeviceColour(Series s, std::size_t shade)
{
    static const QColor temperatures[] = {kTemperatureColour, QColor(0xe6, 0x51, 0x00), QColor(0x6a, 0x1b, 0x9a),
                                          QColor(0x5d, 0x40, 0x37), QColor(0xad, 0x14, 0x57)};
    static const QColor humidities[] = {kHumidityColour, QColor(0x00, 0x83, 0x8f), QColor(0x2e, 0x7d, 0x32),
                                        QColor(0x28, 0x35, 0x93), QColor(0x02, 0x77, 0xbd)};
    static_assert(std::size(temperatures) == std::size(humidities));
    const std::size_t i = shade % std::size(temperatures);
    return s == kTemperature ? temperatures[i] : humidities[i];
}

Zone ZoneAt(std::int64_t ms, bool utc)
{
    if (utc)
        return {0, QStringLiteral("UTC")};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, zone);
    const int offset = zone.offsetFromUtc(at);
    const QString abbreviation = zone.abbreviation(at);
    if (offset == 0 && (abbreviation == u"UTC" || abbreviation == u"GMT" || abbreviation.isEmpty()))
        return {0, QStringLiteral("UTC")};
    const int minutes = std::abs(offset) / 60;
    const QString utcOffset = QStringLiteral("UTC%1%2:%3")
                                  .arg(QChar(offset < 0 ? u'-' : u'+'))  // a bare char16_t is a number to arg()
                                  .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                  .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // Abbreviations such as "+03" say nothing the offset does not.
    if (abbreviation.isEmpty() || abbreviation.front() == u'+' || abbreviation.front() == u'-')
        return {offset, utcOffset};
    return {offset, abbreviation + QStringLiteral(", ") + utcOffset};
}

QDateTime Local(std::int64_t ms, const Zone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(zone.offsetSeconds));
}

QSharedPointer<QCPAxisTickerText> TimeTicker(std::int64_t originMs, std::int64_t fromMs, std::int64_t toMs,
                                             const Zone& zone, int maxTicks)
{
    const TimeTicks ticks = ChooseTimeTicks(fromMs, toMs, zone.offsetSeconds, maxTicks);
    const QString timeFormat = ticks.stepMs < 1000 ? QStringLiteral("HH:mm:ss.zzz")
                               : ticks.stepMs < 60000 ? QStringLiteral("HH:mm:ss")
                                                       : QStringLiteral("HH:mm");
    const bool days = ticks.stepMs >= 24LL * 3600 * 1000;
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    QDate previousDate;
    for (const std::int64_t tick : ticks.ticksMs) {
        const QDateTime at = Local(tick, zone);
        QString label;
        if (days)
            label = at.toString(QStringLiteral("yyyy-MM-dd"));
        else if (at.date() != previousDate)  // the date under the first tick of each day
            label = at.toString(timeFormat) + u'\n' + at.toString(QStringLiteral("yyyy-MM-dd"));
        else
            label = at.toString(timeFormat);
        previousDate = at.date();
        ticker->addTick(double(tick - originMs) / 1000.0, label);
    }
    return ticker;
}

// The lines of one series: a new one wherever the reducer saw a break.
// x in seconds from fromMs.
std::vector<QList<QPointF>> Segments(const PlotReducer& data, Series s, std::int64_t fromMs,
                                     double secondsPerPixel)
{
    std::vector<QList<QPointF>> segments;
    const double width = double(data.widthMs()) / 1000.0;
    const double origin = double(data.originMs() - fromMs) / 1000.0;
    const auto& columns = data.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Cell& cell = columns[i].cells[s];
        if (cell.count == 0)
            continue;
        if (segments.empty() || cell.breakBefore)
            segments.emplace_back();
        const double left = origin + double(i) * width;
        if (cell.count == 1 || cell.min == cell.max) {
            segments.back().append({left + width / 2, cell.min});
        } else {
            const double first = cell.minFirst ? cell.min : cell.max;
            const double second = cell.minFirst ? cell.max : cell.min;
            segments.back().append({left + width / 4, first});
            segments.back().append({left + 3 * width / 4, second});
        }
    }
    // A lone reading between lost polls becomes a short dash, not nothing.
    for (auto& segment : segments) {
        if (segment.size() == 1) {
            const QPointF p = segment.front();
            segment = {QPointF(p.x() - 1.5 * secondsPerPixel, p.y()), QPointF(p.x() + 1.5 * secondsPerPixel, p.y())};
        }
    }
    return segments;
}

// One series as graph data: its segments in order, a NaN between two of
// them, which the graph draws as a gap.
void SetGraphData(QCPGraph* graph, const std::vector<QList<QPointF>>& segments)
{
    QVector<double> keys;
    QVector<double> values;
    for (const auto& segment : segments) {
        if (!keys.isEmpty()) {
            keys.append((keys.back() + segment.front().x()) / 2);
            values.append(std::numeric_limits<double>::quiet_NaN());
        }
        for (const QPointF& p : segment) {
            keys.append(p.x());
            values.append(p.y());
        }
    }
    graph->setData(keys, values, true);
}

NiceRange RoundedRange(double low, double high)
{
    const double raw = (high - low) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw) {
            step = factor * magnitude;
            break;
        }
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}
void StyleValueAxis(QCPAxis* axis, const QString& title, const QColor& colour)
{
    axis->setVisible(true);
    axis->setLabel(title);
    axis->setLabelColor(colour);
    axis->setTickLabelColor(colour);
    axis->setBasePen(QPen(colour, 1));
    axis->setTickPen(QPen(colour, 1));
    axis->setSubTickPen(QPen(colour, 1));
    axis->grid()->setPen(QPen(kGridColour, 1));
}

}  // namespace qh::chart
