#include "chart/plot_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QTimeZone>
#include <QValueAxis>
#include <algorithm>
#include <set>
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
                                  .arg(offset < 0 ? u'-' : u'+')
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

QString TitleHtml(const QString& heading, const QString& line, const QString& note)
{
    return QStringLiteral("<div style='text-align:center'>"
                          "<span style='font-size:13pt; font-weight:bold'>%1</span><br>"
                          "<span style='font-size:10pt'>%2</span><br>"
                          "<span style='font-size:8pt; color:%4'>%3</span></div>")
        .arg(heading.toHtmlEscaped(), line.toHtmlEscaped(), note.toHtmlEscaped(), kNoteColour.name());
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

QValueAxis* ValueAxis(const QString& title, const QColor& colour, const SeriesSummary& summary)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleBrush(colour);
    axis->setLabelsColor(colour);
    axis->setLinePen(QPen(colour, 1));
    axis->setGridLineColor(kGridColour);
    axis->setMinorGridLineVisible(false);
    double low = summary.count ? summary.min : 0.0;
    double high = summary.count ? summary.max : 1.0;
    const double pad = high > low ? (high - low) * 0.08 : 0.5;
    axis->setRange(low - pad, high + pad);
    axis->applyNiceNumbers();
    axis->setLabelFormat(axis->max() - axis->min() < 2.0 ? QStringLiteral("%.2f") : QStringLiteral("%.1f"));
    return axis;
}

QCategoryAxis* TimeAxis(std::int64_t fromMs, std::int64_t toMs, const Zone& zone, int plotWidth)
{
    auto* axis = new QCategoryAxis;
    axis->setTitleText(QStringLiteral("Time (%1)").arg(zone.name));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineColor(kGridColour);
    axis->setLabelsColor(kTextColour);
    const double span = double(toMs - fromMs) / 1000.0;
    axis->setStartValue(-span);  // every tick, even one at the very start, ends a category
    axis->setRange(0, span);

    const TimeTicks ticks = ChooseTimeTicks(fromMs, toMs, zone.offsetSeconds, std::max(3, plotWidth / kLabelWidthPx));
    const QString timeFormat = ticks.stepMs < 1000 ? QStringLiteral("HH:mm:ss.zzz")
                               : ticks.stepMs < 60000 ? QStringLiteral("HH:mm:ss")
                                                       : QStringLiteral("HH:mm");
    const bool days = ticks.stepMs >= 24LL * 3600 * 1000;
    std::set<QString> used;
    QDate previousDate;
    for (const std::int64_t tick : ticks.ticksMs) {
        const QDateTime at = Local(tick, zone);
        QString label;
        if (days)
            label = at.toString(QStringLiteral("yyyy-MM-dd"));
        else if (at.date() != previousDate)  // the date under the first tick of each day
            label = at.toString(timeFormat) + QStringLiteral("<br>") + at.toString(QStringLiteral("yyyy-MM-dd"));
        else
            label = at.toString(timeFormat);
        previousDate = at.date();
        // Categories are keyed by label; the same clock time on two days
        // needs a label of its own.
        while (used.count(label))
            label += QChar(0x200B);
        used.insert(label);
        axis->append(label, double(tick - fromMs) / 1000.0);
    }
    return axis;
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

    auto* chart = new QChart;
    QGraphicsScene scene;
    scene.addItem(chart);  // the scene owns and deletes it
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(12, 6, 12, 6));
    const QString heading = spec.title.isEmpty() ? QStringLiteral("QH7421D temperature and humidity") : spec.title;
    chart->setTitle(TitleHtml(heading, DeviceText(spec) + QStringLiteral(" · ") + TimeRange(fromMs, toMs, zone),
                              CountsText(data, spec)));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setLabelColor(kTextColour);

    QCategoryAxis* timeAxis = TimeAxis(fromMs, toMs, zone, plotWidth);
    chart->addAxis(timeAxis, Qt::AlignBottom);

    struct Look {
        Series series;
        QString name;
        QString unit;
        QString axisTitle;
        QColor colour;
        Qt::Alignment side;
    };
    const Look looks[] = {
        {kTemperature, QStringLiteral("Temperature"), QStringLiteral("°C"), QStringLiteral("Temperature (°C)"),
         kTemperatureColour, Qt::AlignLeft},
        {kHumidity, QStringLiteral("Humidity"), QStringLiteral("%"), QStringLiteral("Relative humidity (%)"),
         kHumidityColour, Qt::AlignRight},
    };
    // Qt's legend cuts what does not fit in one row.
    const QFontMetrics metrics(chart->legend()->font());
    int legendWidth = 0;
    for (const Look& look : looks)
        legendWidth += metrics.horizontalAdvance(LegendText(look.name, look.unit, data.summary(look.series), true)) + 60;
    const bool named = legendWidth < spec.size.width() - 40;
    if (!named) {  // a narrow chart: the figures alone, a little smaller
        QFont font = chart->legend()->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        chart->legend()->setFont(font);
    }

    for (const Look& look : looks) {
        const SeriesSummary& summary = data.summary(look.series);
        QValueAxis* valueAxis = ValueAxis(look.axisTitle, look.colour, summary);
        if (look.side == Qt::AlignRight)
            valueAxis->setGridLineVisible(false);  // one grid is enough
        chart->addAxis(valueAxis, look.side);

        std::vector<QList<QPointF>> segments = Segments(data, look.series, fromMs, secondsPerPixel);
        if (segments.empty())
            segments.emplace_back();  // still named in the legend
        const QPen pen(look.colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        bool first = true;
        for (auto& points : segments) {
            auto* line = new QLineSeries;
            line->setPen(pen);
            line->replace(points);
            line->setName(LegendText(look.name, look.unit, summary, named));
            chart->addSeries(line);
            line->attachAxis(timeAxis);
            line->attachAxis(valueAxis);
            // One legend entry per reading, not per piece of line.
            if (!first)
                chart->legend()->markers(line).front()->setVisible(false);
            first = false;
        }
    }

    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(spec.size)));
    chart->layout()->activate();
    QCoreApplication::sendPostedEvents();

    const QRectF area(QPointF(0, 0), QSizeF(spec.size));
    if (format == ChartFormat::Png) {
        QImage image(spec.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, area, area);
        painter.end();
        if (!image.save(&out, "PNG")) {
            *error = QStringLiteral("the PNG could not be written: %1").arg(out.errorString());
            return false;
        }
        return true;
    }

    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(spec.size);
    svg.setViewBox(area);
    // QSvgGenerator writes these two as they are, markup and all.
    svg.setTitle(heading.toHtmlEscaped());
    svg.setDescription((DeviceText(spec) + QStringLiteral(", ") + TimeRange(fromMs, toMs, zone)).toHtmlEscaped());
    QPainter painter;
    if (!painter.begin(&svg)) {
        *error = QStringLiteral("the SVG could not be written: %1").arg(out.errorString());
        return false;
    }
    scene.render(&painter, area, area);
    painter.end();
    return true;
}

}  // namespace qh::chart
