#include "app/trend_window.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#ifndef QH_CHART_WITHOUT_SVG
#include <QSvgGenerator>
#endif
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "app/message_boxes.h"
#include "app/save_dialog.h"
#include "app/session_log.h"
#include "chart/chart_drawing.h"
#include "chart/trend_store.h"

namespace qh {

namespace {

constexpr std::int64_t kShortestSpanMs = 60'000;  // a new session shows a minute
constexpr int kLabelWidthPx = 110;   // room one time label needs on the axis
constexpr int kAxesWidthPx = 170;    // both value axes with their titles and labels
constexpr int kLeastAxisWidthPx = 100;

// As plot draws it, without sub-ticks: the trend's axes rescale as it follows.
void StyleValueAxis(QCPAxis* axis, const QString& title, const QColor& colour) {
    chart::StyleValueAxis(axis, title, colour);
    axis->setSubTicks(false);
}

// min and max over the drawn readings of one quantity in view, every device.
struct Span {
    bool any = false;
    double low = 0;
    double high = 0;
    void Take(double lower, double upper) {
        low = any ? std::min(low, lower) : lower;
        high = any ? std::max(high, upper) : upper;
        any = true;
    }
};

void FitValueAxis(QCPAxis* axis, const Span& span) {
    const double low = span.any ? span.low : 0.0;
    const double high = span.any ? span.high : 1.0;
    const double pad = high > low ? (high - low) * 0.08 : 0.5;
    const chart::NiceRange range = chart::RoundedRange(low - pad, high + pad);
    axis->setRange(range.low, range.high);
}

}  // namespace

TrendWindow::TrendWindow(const TrendStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), plot_(new QCustomPlot(this)), hint_(new QLabel(this)),
      save_(new QPushButton(this)) {
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(tr("趋势图"));
    resize(900, 540);

    plot_->setObjectName(QStringLiteral("trendPlot"));
    plot_->setAccessibleName(tr("温湿度趋势图", "accessible name"));
    plot_->setBackground(Qt::white);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    StyleValueAxis(plot_->yAxis, tr("温度值 (℃)"), chart::kTemperatureColour);
    StyleValueAxis(plot_->yAxis2, tr("湿度值 (%)"), chart::kHumidityColour);
    plot_->yAxis2->grid()->setVisible(false);  // one grid is enough
    plot_->xAxis->setLabelColor(chart::kTextColour);
    plot_->xAxis->setTickLabelColor(chart::kTextColour);
    plot_->xAxis->grid()->setPen(QPen(chart::kGridColour, 1));
    plot_->xAxis->setSubTicks(false);
    // The legend in a row of its own under the axes.
    plot_->legend->setVisible(true);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot_->legend->setWrap(4);
    plot_->axisRect()->insetLayout()->take(plot_->legend);
    plot_->plotLayout()->addElement(1, 0, plot_->legend);
    plot_->plotLayout()->setRowStretchFactor(1, 0.001);

    hint_->setObjectName(QStringLiteral("trendHint"));
    hint_->setText(tr("滚轮缩放、拖动平移时间轴；双击回到跟随最新读数"));
    save_->setObjectName(QStringLiteral("trendSave"));
    save_->setText(tr("保存图片…"));
    save_->setAccessibleName(tr("保存图片", "accessible name"));
    auto* saveKeys = new QShortcut(QKeySequence::Save, this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint_, 1);
    bottom->addWidget(save_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(plot_, 1);
    column->addLayout(bottom);

    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &TrendWindow::Redraw);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &TrendWindow::UserRange);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, &TrendWindow::Follow);
    connect(save_, &QPushButton::clicked, this, &TrendWindow::AskAndSave);
    connect(saveKeys, &QShortcut::activated, this, &TrendWindow::AskAndSave);

    choosePath = [](QWidget* parent, const QString& suggested, const QString& filter) {
        return AskSavePath(parent, tr("保存图片"), suggested, filter);
    };
}

void TrendWindow::Added() {
    // Replies come up to 20 times a second: one drawing for several.
    if (following_ && isVisible() && !redraw_.isActive()) redraw_.start();
}

void TrendWindow::Follow() {
    following_ = true;
    Redraw();
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Redraw();
}

void TrendWindow::Redraw() {
    redraw_.stop();
    const std::optional<std::int64_t> first = store_.FirstMs();
    if (!first) {
        plot_->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (!originMs_) originMs_ = *first;
    if (following_) {
        std::int64_t to = *store_.LastMs();
        const std::int64_t from = std::min(*first, to - kShortestSpanMs);
        to += (to - from) / 50;  // the newest reading a little off the edge
        Draw(from, to);
        return;
    }
    const QCPRange range = plot_->xAxis->range();
    Draw(*originMs_ + std::llround(range.lower * 1000), *originMs_ + std::llround(range.upper * 1000));
}

void TrendWindow::UserRange() {
    if (settingRange_ || !originMs_) return;
    following_ = false;
    const QCPRange range = plot_->xAxis->range();
    Draw(*originMs_ + std::llround(range.lower * 1000), *originMs_ + std::llround(range.upper * 1000));
}

void TrendWindow::Draw(std::int64_t fromMs, std::int64_t toMs) {
    toMs = std::max(toMs, fromMs + 1);
    // Before the first drawing has laid the axes out: the plot less both value axes.
    const int laidOut = plot_->axisRect()->width();
    const int width = std::max(laidOut > kLeastAxisWidthPx ? laidOut : plot_->width() - kAxesWidthPx, kLeastAxisWidthPx);
    const double secondsPerPixel = double(toMs - fromMs) / 1000.0 / width;
    const QCPRange keys(double(fromMs - *originMs_) / 1000.0, double(toMs - *originMs_) / 1000.0);
    Span temperatures;
    Span humidities;
    bool dense = false;
    for (const int device : store_.Devices()) {
        std::array<QCPGraph*, kSeriesCount>& graphs = GraphsFor(device);
        // The session reduced as it came, where its columns are no wider than
        // a pixel of the view; else only the view's polls, reduced afresh.
        const PlotReducer& overview = *store_.Overview(device);
        std::optional<PlotReducer> view;
        if (!following_ && overview.widthMs() * width > toMs - fromMs)
            view = store_.Reduce(device, fromMs, toMs, std::size_t(width) * 2);
        const PlotReducer& data = view ? *view : overview;
        for (const Series s : {kTemperature, kHumidity}) {
            chart::SetGraphData(graphs[s], chart::Segments(data, s, *originMs_, secondsPerPixel));
            bool found = false;
            const QCPRange values = graphs[s]->getValueRange(found, QCP::sdBoth, keys);
            if (found) (s == kTemperature ? temperatures : humidities).Take(values.lower, values.upper);
            dense = dense || graphs[s]->data()->size() * 3 > std::size_t(width);
        }
    }
    FitValueAxis(plot_->yAxis, temperatures);
    FitValueAxis(plot_->yAxis2, humidities);
    // A point every few pixels zigzags: a wide antialiased stroke of it is
    // slow, and one pixel shows it better (as the CLI's chart does).
    for (const auto& [device, graphs] : graphs_)
        for (QCPGraph* graph : graphs) {
            QPen pen = graph->pen();
            pen.setWidthF(dense ? 1.0 : 1.6);
            graph->setPen(pen);
        }

    const chart::Zone zone = chart::ZoneAt(fromMs, false);
    plot_->xAxis->setLabel(tr("时间 (%1)").arg(zone.name));
    settingRange_ = true;
    plot_->xAxis->setRange(keys);
    settingRange_ = false;
    plot_->xAxis->setTicker(chart::TimeTicker(*originMs_, fromMs, toMs, zone, std::max(3, width / kLabelWidthPx)));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

std::array<QCPGraph*, kSeriesCount>& TrendWindow::GraphsFor(int device) {
    auto found = graphs_.find(device);
    if (found != graphs_.end()) return found->second;
    const std::size_t shade = graphs_.size();
    std::array<QCPGraph*, kSeriesCount> graphs{};
    graphs[kTemperature] = plot_->addGraph(plot_->xAxis, plot_->yAxis);
    graphs[kTemperature]->setName(tr("温度值 · 设备地址 %1").arg(device));
    graphs[kTemperature]->setPen(QPen(chart::DeviceColour(kTemperature, shade), 1.4));
    graphs[kHumidity] = plot_->addGraph(plot_->xAxis, plot_->yAxis2);
    graphs[kHumidity]->setName(tr("湿度值 · 设备地址 %1").arg(device));
    graphs[kHumidity]->setPen(QPen(chart::DeviceColour(kHumidity, shade), 1.4));
    return graphs_.emplace(device, graphs).first->second;
}

QCPGraph* TrendWindow::Graph(int device, Series series) const {
    const auto found = graphs_.find(device);
    return found == graphs_.end() ? nullptr : found->second[series];
}

Result<void, QString> TrendWindow::SavePicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Failed{file.errorString()};
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
#ifdef QH_CHART_WITHOUT_SVG
        file.remove();
        return Failed{tr("这个版本只能保存 PNG 图片")};
#else
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(plot_->size());
        svg.setViewBox(plot_->rect());
        svg.setTitle(windowTitle().toHtmlEscaped());
        QCPPainter painter;
        if (!painter.begin(&svg)) return Failed{file.errorString()};
        plot_->toPainter(&painter, plot_->width(), plot_->height());
        painter.end();
        if (file.error() != QFileDevice::NoError) return Failed{file.errorString()};
        return {};
#endif
    }
    if (!plot_->toPixmap().save(&file, "PNG")) return Failed{file.errorString()};
    return {};
}

void TrendWindow::AskAndSave() {
#ifdef QH_CHART_WITHOUT_SVG
    const QString filter = tr("PNG 图片 (*.png)");
#else
    const QString filter = tr("PNG 图片 (*.png);;SVG 图片 (*.svg)");
#endif
    const QString suggested = QDir(SessionLog::DefaultFolder())
                                  .filePath(QStringLiteral("qh7421d-trend-%1.png")
                                                .arg(QDateTime::currentDateTime().toString(
                                                    QStringLiteral("yyyy-MM-dd_HHmmss"))));
    const QString path = choosePath(this, suggested, filter);
    if (path.isEmpty()) return;
    if (const Result<void, QString> saved = SavePicture(path); !saved) {
        QtMessageBoxes().Show(this, tr("图片未能保存：%1\n%2").arg(QDir::toNativeSeparators(path), saved.error()), QString(),
                              MessageIcon::Exclamation);
    }
}

}  // namespace qh
