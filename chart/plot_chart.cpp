#include "chart/plot_chart.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#ifndef QH_CHART_WITHOUT_SVG
#include <QSvgGenerator>
#endif
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <qcustomplot.h>
#include <vector>

#include "chart/chart_drawing.h"
#include "chart/png_image.h"

namespace qh::chart {

namespace {

const QColor kNoteColour(0x66, 0x66, 0x66);

constexpr int kLabelWidthPx = 110;  // room one time label needs on the axis
constexpr int kAxesWidthPx = 170;   // both value axes with their titles and labels

QString TimeRange(std::int64_t fromMs, std::int64_t toMs, const Zone& zone)
{
    const QDateTime from = Local(fromMs, zone);
    const QDateTime to = Local(toMs, zone);
    const QString end = from.date() == to.date() ? to.toString(QStringLiteral("HH:mm:ss"))
                                                 : to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("%1 – %2 %3")
        .arg(from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), end, zone.name);
}

QString DeviceText(const DevicePlots& data, const ChartSpec& spec)
{
    QStringList numbers;
    for (const auto& [device, reducer] : data.devices())
        numbers << QString::number(device);
    QString text = (data.devices().size() == 1 ? QStringLiteral("Device ") : QStringLiteral("Devices "))
                   + numbers.join(QStringLiteral(", "));
    if (!spec.port.isEmpty())
        text += QStringLiteral(" on ") + spec.port;
    return text;
}

QString CountsText(const DevicePlots& data, const ChartSpec& spec)
{
    QString text = QStringLiteral("%1 polls, %2 lost").arg(data.samples()).arg(data.lostPolls());
    if (spec.skippedRows > 0)
        text += QStringLiteral(", %1 unreadable %2 skipped")
                    .arg(spec.skippedRows)
                    .arg(spec.skippedRows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    return text;
}

// The legend's text for one reading of one device (none: the chart's only
// one), with the reading's name where the width allows.
QString LegendText(const QString& name, const QString& unit, std::optional<int> device, const SeriesSummary& summary,
                   bool named)
{
    const QString who = device ? QStringLiteral("%1, device %2").arg(name).arg(*device) : name;
    if (summary.count == 0)
        return QStringLiteral("%1: no valid reading").arg(who);
    const QString figures = QStringLiteral("min %1, mean %2, max %3")
                                .arg(summary.min, 0, 'f', 2)
                                .arg(summary.mean(), 0, 'f', 2)
                                .arg(summary.max, 0, 'f', 2);
    if (named)
        return QStringLiteral("%1 (%2): %3").arg(who, unit, figures);
    const QString brief = QStringLiteral("%1 %2").arg(unit, QString(figures).remove(u','));
    return device ? QStringLiteral("%1: %2").arg(*device).arg(brief) : brief;
}

void SetUpValueAxis(QCPAxis* axis, const QString& title, const QColor& colour, const SeriesSummary& summary)
{
    StyleValueAxis(axis, title, colour);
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
    axis->setRange(0, double(toMs - fromMs) / 1000.0);
    axis->setTicker(TimeTicker(fromMs, fromMs, toMs, zone, std::max(3, plotWidth / kLabelWidthPx)));
}

// A graph whose line, in a picture, is stroked segment by segment: the
// raster engine fills each short stroke at once, where one polyline of a few
// hundred noisy points with a pen wider than a pixel is one path of many
// overlaps that took 100 ms and more to fill. Square caps keep that fast way
// open and close the joins as round ones did. SVG keeps the polyline.
class SegmentedGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override
    {
        if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->pen().style() != Qt::SolidLine) {
            QCPGraph::drawLinePlot(painter, lines);
            return;
        }
        QPen pen = painter->pen();
        pen.setCapStyle(Qt::SquareCap);
        painter->setPen(pen);
        applyDefaultAntialiasingHint(painter);
        QVector<QLineF> segments;
        segments.reserve(lines.size());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QPointF& a = lines[i - 1];
            const QPointF& b = lines[i];
            if (!qIsNaN(a.y()) && !qIsNaN(b.y()) && !qIsNaN(a.x()) && !qIsNaN(b.x()))
                segments.append(QLineF(a, b));
        }
        painter->drawLines(segments);
    }
};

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

Result<void, QString> WriteChart(const DevicePlots& data, const ChartSpec& spec, ChartFormat format, QIODevice& out)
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
        TitleLine(plot, DeviceText(data, spec) + QStringLiteral(" · ") + TimeRange(fromMs, toMs, zone), 10, false,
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
        QCPAxis* axis;
    };
    const Look looks[] = {
        {kTemperature, QStringLiteral("Temperature"), QStringLiteral("°C"), QStringLiteral("Temperature (°C)"), plot.yAxis},
        {kHumidity, QStringLiteral("Humidity"), QStringLiteral("%"), QStringLiteral("Relative humidity (%)"), plot.yAxis2},
    };
    for (const Look& look : looks) {
        // Each axis spans every device's readings of its quantity.
        SetUpValueAxis(look.axis, look.axisTitle, DeviceColour(look.series, 0), data.Pooled(look.series));
        if (look.axis == plot.yAxis2)
            look.axis->grid()->setVisible(false);  // one grid is enough
    }

    // The legend in a row of its own under the axes, centred: a device's
    // two entries side by side, as many devices to a line as fit.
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

    const auto& devices = data.devices();
    const bool several = devices.size() > 1;
    const auto entryText = [&](const Look& look, int device, const PlotReducer& reducer, bool named) {
        return LegendText(look.name, look.unit, several ? std::optional<int>(device) : std::nullopt,
                          reducer.summary(look.series), named);
    };
    // The width of the widest device's two entries, with their lines and spacing.
    const auto pairWidth = [&](bool named) {
        const QFontMetrics metrics(plot.legend->font());
        int widest = 0;
        for (const auto& [device, reducer] : devices) {
            int width = 0;
            for (const Look& look : looks)
                width += metrics.horizontalAdvance(entryText(look, device, reducer, named)) + 60;
            widest = std::max(widest, width);
        }
        return widest;
    };
    const int room = spec.size.width() - 40;
    const bool named = pairWidth(true) < room;
    if (!named) {  // a narrow chart: the figures alone, a little smaller
        QFont font = plot.legend->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        plot.legend->setFont(font);
        plot.legend->setIconSize(20, 10);
    }
    const int pair = pairWidth(named);
    if (pair >= room)
        plot.legend->setWrap(1);  // one entry under the other rather than cut
    else
        plot.legend->setWrap(int(std::size(looks)) * std::max(1, room / pair));

    std::size_t shade = 0;
    for (const auto& [device, reducer] : devices) {
        for (const Look& look : looks) {
            QCPGraph* graph = new SegmentedGraph(plot.xAxis, look.axis);  // the plot holds it
            graph->setName(entryText(look, device, reducer, named));
            SetGraphData(graph, Segments(reducer, look.series, fromMs, secondsPerPixel));
            // With a point every few pixels the line zigzags: a wide antialiased
            // stroke of it takes seconds, and one pixel shows it better.
            const double width = graph->data()->size() * 3 > plotWidth ? 1.0 : 1.6;
            graph->setPen(QPen(DeviceColour(look.series, shade), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        ++shade;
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
        const QByteArray png = PngBytes(std::move(image));
        if (out.write(png) != png.size()) return Failed{QStringLiteral("the PNG could not be written: %1").arg(out.errorString())};
        return {};
    }

#ifdef QH_CHART_WITHOUT_SVG
    return Failed{*ChartFormatMissing(ChartFormat::Svg)};
#else
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(spec.size);
    svg.setViewBox(QRect(QPoint(0, 0), spec.size));
    // QSvgGenerator writes these two as they are, markup and all.
    svg.setTitle(heading.toHtmlEscaped());
    svg.setDescription((DeviceText(data, spec) + QStringLiteral(", ") + TimeRange(fromMs, toMs, zone)).toHtmlEscaped());
    QCPPainter painter;
    if (!painter.begin(&svg)) return Failed{QStringLiteral("the SVG could not be written: %1").arg(out.errorString())};
    painter.setRenderHint(QPainter::TextAntialiasing);
    plot.toPainter(&painter, width, height);
    painter.end();
    return {};
#endif
}

}  // namespace qh::chart
