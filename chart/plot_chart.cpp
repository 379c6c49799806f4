#include "chart/plot_chart.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#ifndef QH_CHART_WITHOUT_SVG
#include <QSvgGenerator>
#endif
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <vector>

#include "chart/time_ticks.h"

namespace qh::chart {

namespace {

const QColor kTemperatureColour(0xb7, 0x1c, 0x1c);  // dark red
const QColor kHumidityColour(0x15, 0x65, 0xc0);     // blue
const QColor kGridColour(0xdd, 0xdd, 0xdd);
const QColor kTextColour(0x22, 0x22, 0x22);
const QColor kNoteColour(0x66, 0x66, 0x66);

constexpr int kLabelWidthPx = 110;  // room one time label needs on the axis
constexpr int kAxesWidthPx = 170;   // both value axes with their titles and labels

// The zone the chart is shown in: its offset at the start and its name.
struct Zone {
    int offsetSeconds = 0;
    QString name;  // "UTC" or "CET, UTC+01:00"
};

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

QString TimeRange(std::int64_t fromMs, std::int64_t toMs, const Zone& zone)
{
    const QDateTime from = Local(fromMs, zone);
    const QDateTime to = Local(toMs, zone);
    const QString end = from.date() == to.date() ? to.toString(QStringLiteral("HH:mm:ss"))
                                                 : to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("%1 – %2 %3")
        .arg(from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), end, zone.name);
}

QString DeviceText(const ChartSpec& spec)
{
    QStringList numbers;
    for (const int device : spec.devices)
        numbers << QString::number(device);
    QString text = (spec.devices.size() == 1 ? QStringLiteral("Device ") : QStringLiteral("Devices "))
                   + numbers.join(QStringLiteral(", "));
    if (!spec.port.isEmpty())
        text += QStringLiteral(" on ") + spec.port;
    return text;
}

QString CountsText(const PlotReducer& data, const ChartSpec& spec)
{
    QString text = QStringLiteral("%1 polls, %2 lost").arg(data.samples()).arg(data.lostPolls());
    if (spec.skippedRows > 0)
        text += QStringLiteral(", %1 unreadable %2 skipped")
                    .arg(spec.skippedRows)
                    .arg(spec.skippedRows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    return text;
}

// The legend's text for one reading: with its name where the width allows.
QString LegendText(const QString& name, const QString& unit, const SeriesSummary& summary, bool named)
{
    if (summary.count == 0)
        return QStringLiteral("%1: no valid reading").arg(name);
    const QString figures = QStringLiteral("min %1, mean %2, max %3")
                                .arg(summary.min, 0, 'f', 2)
                                .arg(summary.mean(), 0, 'f', 2)
                                .arg(summary.max, 0, 'f', 2);
    return named ? QStringLiteral("%1 (%2): %3").arg(name, unit, figures)
                 : QStringLiteral("%1 %2").arg(unit, QString(figures).remove(u','));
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

// A range around the readings that starts and ends on a tick of a 1-2-5
// step, about five ticks in all.
struct NiceRange {
    double low;
    double high;
    double step;
};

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

void SetUpValueAxis(QCPAxis* axis, const QString& title, const QColor& colour, const SeriesSummary& summary)
{
    axis->setVisible(true);
    axis->setLabel(title);
    axis->setLabelColor(colour);
    axis->setTickLabelColor(colour);
    axis->setBasePen(QPen(colour, 1));
    axis->setTickPen(QPen(colour, 1));
    axis->setSubTickPen(QPen(colour, 1));
    axis->grid()->setPen(QPen(kGridColour, 1));
    const double low = summary.count ? summary.min : 0.0;
    const double high = summary.count ? summary.max : 1.0;
    const double pad = high > low ? (high - low) * 0.08 : 0.5;
    const NiceRange range = RoundedRange(low - pad, high + pad);
    axis->setRange(range.low, range.high);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(range.step);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    axis->setTicker(ticker);
    axis->setSubTicks(false);
    axis->setNumberFormat(QStringLiteral("f"));
    axis->setNumberPrecision(range.high - range.low < 2.0 ? 2 : 1);
}

void SetUpTimeAxis(QCPAxis* axis, std::int64_t fromMs, std::int64_t toMs, const Zone& zone, int plotWidth)
{
    axis->setLabel(QStringLiteral("Time (%1)").arg(zone.name));
    axis->setLabelColor(kTextColour);
    axis->setTickLabelColor(kTextColour);
    axis->grid()->setPen(QPen(kGridColour, 1));
    axis->setSubTicks(false);
    const double span = double(toMs - fromMs) / 1000.0;
    axis->setRange(0, span);

    const TimeTicks ticks = ChooseTimeTicks(fromMs, toMs, zone.offsetSeconds, std::max(3, plotWidth / kLabelWidthPx));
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
        ticker->addTick(double(tick - fromMs) / 1000.0, label);
    }
    axis->setTicker(ticker);
}

// A line of the title above the plot, in the chart's font at `points`.
QCPTextElement* TitleLine(QCustomPlot& plot, const QString& text, double points, bool bold, const QColor& colour)
{
    QFont font = plot.font();
    font.setPointSizeF(points);
    font.setBold(bold);
    auto* line = new QCPTextElement(&plot, text, font);
    line->setTextColor(colour);
    line->setMargins(QMargins(0, 1, 0, 1));
    return line;
}

}  // namespace

bool WriteChart(const PlotReducer& data, const ChartSpec& spec, ChartFormat format, QIODevice& out,
                QString* error)
{
    std::int64_t fromMs = spec.fromMs.value_or(data.firstMs());
    std::int64_t toMs = spec.toMs.value_or(data.lastMs());
    if (toMs <= fromMs) {  // one poll: a minute around it
        fromMs -= 30000;
        toMs += 30000;
    }
    const Zone zone = ZoneAt(fromMs, spec.utc);
    const int plotWidth = std::max(spec.size.width() - kAxesWidthPx, 100);
    const double secondsPerPixel = double(toMs - fromMs) / 1000.0 / plotWidth;

    QCustomPlot plot;
    plot.setBackground(Qt::white);
    QCPLayoutGrid* layout = plot.plotLayout();
    layout->setMargins(QMargins(12, 6, 12, 6));
    const QString heading = spec.title.isEmpty() ? QStringLiteral("QH7421D temperature and humidity") : spec.title;
    // The title's three lines above the axes, each only as high as its text.
    QCPTextElement* titleLines[] = {
        TitleLine(plot, heading, 13, true, kTextColour),
        TitleLine(plot, DeviceText(spec) + QStringLiteral(" · ") + TimeRange(fromMs, toMs, zone), 10, false,
                  kTextColour),
        TitleLine(plot, CountsText(data, spec), 8, false, kNoteColour),
    };
    for (int row = 0; row < 3; ++row) {
        layout->insertRow(row);
        layout->addElement(row, 0, titleLines[row]);
        layout->setRowStretchFactor(row, 0.001);
    }

    SetUpTimeAxis(plot.xAxis, fromMs, toMs, zone, plotWidth);

    struct Look {
        Series series;
        QString name;
        QString unit;
        QString axisTitle;
        QColor colour;
        QCPAxis* axis;
    };
    const Look looks[] = {
        {kTemperature, QStringLiteral("Temperature"), QStringLiteral("°C"), QStringLiteral("Temperature (°C)"),
         kTemperatureColour, plot.yAxis},
        {kHumidity, QStringLiteral("Humidity"), QStringLiteral("%"), QStringLiteral("Relative humidity (%)"),
         kHumidityColour, plot.yAxis2},
    };

    // The legend in a row of its own under the axes, centred.
    plot.legend->setVisible(true);
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setTextColor(kTextColour);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.axisRect()->insetLayout()->take(plot.legend);
    auto* legendRow = new QCPLayoutGrid;
    layout->addElement(4, 0, legendRow);
    layout->setRowStretchFactor(4, 0.001);
    legendRow->addElement(0, 0, new QCPLayoutElement(&plot));
    legendRow->addElement(0, 1, plot.legend);
    legendRow->addElement(0, 2, new QCPLayoutElement(&plot));
    legendRow->setColumnStretchFactors({1, 0.001, 1});

    // The width of the legend in one row, with an entry's line and spacing.
    auto legendWidth = [&](bool named) {
        const QFontMetrics metrics(plot.legend->font());
        int width = 0;
        for (const Look& look : looks)
            width += metrics.horizontalAdvance(LegendText(look.name, look.unit, data.summary(look.series), named)) + 60;
        return width;
    };
    const bool named = legendWidth(true) < spec.size.width() - 40;
    if (!named) {  // a narrow chart: the figures alone, a little smaller
        QFont font = plot.legend->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        plot.legend->setFont(font);
        plot.legend->setIconSize(20, 10);
        if (legendWidth(false) >= spec.size.width() - 40)
            plot.legend->setWrap(1);  // one entry under the other rather than cut
    }

    for (const Look& look : looks) {
        const SeriesSummary& summary = data.summary(look.series);
        SetUpValueAxis(look.axis, look.axisTitle, look.colour, summary);
        if (look.axis == plot.yAxis2)
            look.axis->grid()->setVisible(false);  // one grid is enough

        QCPGraph* graph = plot.addGraph(plot.xAxis, look.axis);
        graph->setName(LegendText(look.name, look.unit, summary, named));
        SetGraphData(graph, Segments(data, look.series, fromMs, secondsPerPixel));
        // With a point every few pixels the line zigzags: a wide antialiased
        // stroke of it takes seconds, and one pixel shows it better.
        const double width = graph->data()->size() * 3 > plotWidth ? 1.0 : 1.6;
        graph->setPen(QPen(look.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

    const int width = spec.size.width();
    const int height = spec.size.height();
    if (format == ChartFormat::Png) {
        QImage image(spec.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        plot.toPainter(&painter, width, height);
        painter.end();
        if (!image.save(&out, "PNG")) {
            *error = QStringLiteral("the PNG could not be written: %1").arg(out.errorString());
            return false;
        }
        return true;
    }

#ifdef QH_CHART_WITHOUT_SVG
    *error = *ChartFormatMissing(ChartFormat::Svg);
    return false;
#else
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(spec.size);
    svg.setViewBox(QRect(QPoint(0, 0), spec.size));
    // QSvgGenerator writes these two as they are, markup and all.
    svg.setTitle(heading.toHtmlEscaped());
    svg.setDescription((DeviceText(spec) + QStringLiteral(", ") + TimeRange(fromMs, toMs, zone)).toHtmlEscaped());
    QCPPainter painter;
    if (!painter.begin(&svg)) {
        *error = QStringLiteral("the SVG could not be written: %1").arg(out.errorString());
        return false;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    plot.toPainter(&painter, width, height);
    painter.end();
    return true;
#endif
}

}  // namespace qh::chart
