#include "chart/plot_chart.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#ifndef QH_CHART_WITHOUT_SVG
#include <QSvgGenerator>
#endif
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <vector>

#include "chart/chart_drawing.h"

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

Result<void, QString> WriteChart(const PlotReducer& data, const ChartSpec& spec, ChartFormat format, QIODevice& out)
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
        // zlib's level 2 (Qt's quality 70): a noisy chart compresses in a
        // third of the default's time, for about a tenth more bytes.
        if (!image.save(&out, "PNG", 70)) return Failed{QStringLiteral("the PNG could not be written: %1").arg(out.errorString())};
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
    svg.setDescription((DeviceText(spec) + QStringLiteral(", ") + TimeRange(fromMs, toMs, zone)).toHtmlEscaped());
    QCPPainter painter;
    if (!painter.begin(&svg)) return Failed{QStringLiteral("the SVG could not be written: %1").arg(out.errorString())};
    painter.setRenderHint(QPainter::TextAntialiasing);
    plot.toPainter(&painter, width, height);
    painter.end();
    return {};
#endif
}

}  // namespace qh::chart
