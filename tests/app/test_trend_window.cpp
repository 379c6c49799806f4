// The trend window: the session's readings from before it was opened, one
// series per address and quantity, gaps where a poll gave no reading, live
// following, zoom and its way back, and its pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>
#include <set>

#include "app/session_actions.h"
#include "app/trend_window.h"
#include "app/window_session.h"
#include "chart/trend_store.h"
#include "protocol/crc16.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

QByteArray Reply(std::uint8_t device, std::uint16_t r0, std::uint16_t r1, bool spoilt = false) {
    std::vector<std::uint8_t> bytes{device, 0x03, 0x04, std::uint8_t(r0 >> 8), std::uint8_t(r0),
                                    std::uint8_t(r1 >> 8), std::uint8_t(r1)};
    const CrcBytes crc = Crc16(bytes, std::int16_t(bytes.size() - 1));
    bytes.push_back(crc.HiByte);
    bytes.push_back(std::uint8_t(crc.LoByte ^ (spoilt ? 0x01 : 0x00)));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// "单次" to `device`; the reply, when there is one, delivered at once.
void Poll(WindowHarness& h, int device, const std::optional<QByteArray>& reply) {
    h.window->txtStationID->setText(QString::number(device));
    h.window->comDoOnce_Click();
    if (reply) h.comm->Receive(*reply);
}

// The values a graph draws, rounded to hundredths; NaNs counted apart.
struct Drawn {
    std::set<long> hundredths;
    int gaps = 0;
};

Drawn DrawnBy(const QCPGraph* graph) {
    Drawn drawn;
    if (!graph) return drawn;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (std::isnan(it->value))
            ++drawn.gaps;
        else
            drawn.hundredths.insert(std::lround(it->value * 100));
    }
    return drawn;
}

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A session of two addresses with a lost poll, an invalid register and a bad CRC.
void RunSession(WindowHarness& h) {
    Poll(h, 1, Reply(1, 2530, 4500));
    Poll(h, 2, Reply(2, 2000, 6000));
    Poll(h, 1, std::nullopt);
    Poll(h, 1, Reply(1, 2540, 0xFFFF));
    Poll(h, 2, Reply(2, 2010, 6010, true));
    Poll(h, 1, Reply(1, 2550, 4550));
}

TrendWindow* OpenTrend(WindowHarness& h) {
    h.window->Session()->Actions()->Trend()->trigger();
    return h.window->Session()->TrendView();
}

TEST(TrendWindow, SeriesHoldTheReadingsSentBeforeItOpened) {
    WindowHarness h;
    h.StartedUp();
    RunSession(h);
    TrendWindow* trend = OpenTrend(h);
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_TRUE(trend->Following());

    struct Expected {
        int device;
        Series series;
        std::set<long> hundredths;
    };
    // The lost poll, the invalid register and the bad CRC draw nothing. Polls
    // within one column of the reduction show their lowest and highest.
    const Expected table[] = {
        {1, kTemperature, {2530, 2540, 2550}},
        {1, kHumidity, {4500, 4550}},
        {2, kTemperature, {2000}},
        {2, kHumidity, {6000}},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.device * 10 + int(e.series));
        const std::set<long> drawn = DrawnBy(trend->Graph(e.device, e.series)).hundredths;
        EXPECT_TRUE(std::includes(e.hundredths.begin(), e.hundredths.end(), drawn.begin(), drawn.end()));
        EXPECT_TRUE(drawn.count(*e.hundredths.begin()) && drawn.count(*e.hundredths.rbegin()));
    }
    EXPECT_EQ(trend->Graph(3, kTemperature), nullptr);
    // Each series on its quantity's axis, named in the window's terms.
    EXPECT_EQ(trend->Graph(1, kTemperature)->valueAxis(), trend->Plot()->yAxis);
    EXPECT_EQ(trend->Graph(1, kHumidity)->valueAxis(), trend->Plot()->yAxis2);
    EXPECT_EQ(trend->Graph(2, kHumidity)->name(),
              QCoreApplication::translate("qh::TrendWindow", "湿度值 · 设备地址 %1").arg(2));
    EXPECT_EQ(trend->Plot()->yAxis->label(), QCoreApplication::translate("qh::TrendWindow", "温度值 (℃)"));
    if (WindowLanguage() == Language::English) {
        EXPECT_EQ(trend->Plot()->yAxis->label(), QStringLiteral("Temp. (°C)"));
        EXPECT_EQ(trend->windowTitle(), QStringLiteral("Trend"));
    }
    EXPECT_FALSE(trend->Plot()->accessibleName().isEmpty());
    // Both value axes take in what they draw.
    EXPECT_TRUE(trend->Plot()->yAxis->range().contains(20.0) && trend->Plot()->yAxis->range().contains(25.5));
    EXPECT_TRUE(trend->Plot()->yAxis2->range().contains(45.0) && trend->Plot()->yAxis2->range().contains(60.0));
}

TEST(TrendWindow, FollowsNewReadingsAsTheyCome) {
    WindowHarness h;
    h.StartedUp();
    Poll(h, 1, Reply(1, 2100, 5000));
    TrendWindow* trend = OpenTrend(h);
    ASSERT_NE(trend, nullptr);
    Poll(h, 1, Reply(1, 2200, 5100));
    Poll(h, 4, Reply(4, 1900, 7000));
    // Drawn by the window's own timer, which gathers replies into one drawing.
    EXPECT_TRUE(WaitFor([&] { return DrawnBy(trend->Graph(1, kTemperature)).hundredths.count(2200) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return DrawnBy(trend->Graph(4, kHumidity)).hundredths == std::set<long>{7000}; }));
    // The newest reading lies inside the time axis.
    const double newest = double(*h.window->Session()->Trend().LastMs() - *h.window->Session()->Trend().FirstMs()) / 1000;
    EXPECT_TRUE(trend->Plot()->xAxis->range().contains(newest));
}

TEST(TrendWindow, ZoomStopsFollowingAndADoubleClickReturns) {
    WindowHarness h;
    h.StartedUp();
    RunSession(h);
    TrendWindow* trend = OpenTrend(h);
    ASSERT_NE(trend, nullptr);
    trend->resize(900, 540);
    QCustomPlot* plot = trend->Plot();
    const QCPRange following = plot->xAxis->range();

    const QPointF centre = plot->axisRect()->rect().center();
    QWheelEvent wheel(centre, plot->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    EXPECT_FALSE(trend->Following());
    EXPECT_LT(plot->xAxis->range().size(), following.size());

    // Not following, a new reading leaves the view where the user put it.
    const QCPRange zoomed = plot->xAxis->range();
    Poll(h, 1, Reply(1, 2600, 4600));
    trend->Redraw();
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, zoomed.lower);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, zoomed.upper);

    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_TRUE(trend->Following());
    EXPECT_EQ(DrawnBy(trend->Graph(1, kTemperature)).hundredths.count(2600), 1u);
}

// Polls a second apart; NaN: no reading. How many gaps each series shows.
struct GapCase {
    const char* name;
    std::vector<std::optional<double>> temperatures;
    int gaps;
};

const GapCase kGaps[] = {
    {"None", {20.0, 20.5, 21.0}, 0},
    {"OneLostPoll", {20.0, std::nullopt, 21.0}, 1},
    {"SeveralLostPolls", {20.0, std::nullopt, std::nullopt, std::nullopt, 21.0}, 1},
    {"TwoGaps", {20.0, std::nullopt, 21.0, 21.5, std::nullopt, 22.0}, 2},
    {"EndsLost", {20.0, 20.5, std::nullopt}, 0},
};

TEST(TrendWindow, PollsWithoutReadingAreGapsInTheLine) {
    WindowHarness h;
    for (const GapCase& c : kGaps) {
        SCOPED_TRACE(c.name);
        TrendStore store;
        for (std::size_t i = 0; i < c.temperatures.size(); ++i)
            store.Add(1, 1'800'000'000'000 + std::int64_t(i) * 1000, c.temperatures[i], 50.0);
        TrendWindow trend(store, h.window.get());
        trend.show();
        const Drawn drawn = DrawnBy(trend.Graph(1, kTemperature));
        EXPECT_EQ(drawn.gaps, c.gaps);
        std::set<long> expected;
        for (const auto& t : c.temperatures)
            if (t) expected.insert(std::lround(*t * 100));
        EXPECT_EQ(drawn.hundredths, expected);
        EXPECT_EQ(DrawnBy(trend.Graph(1, kHumidity)).gaps, 0);
    }
}

// A view narrower than the session's reduction draws the polls in it reduced
// afresh (and one either side); a wider one the session's reduction. Either
// way the line runs to both edges and shows what lies in view.
struct ZoomCase {
    const char* name;
    double fromS;
    double toS;
    bool onlyTheView;  // no point drawn beyond a poll outside the view
};

const ZoomCase kZooms[] = {
    {"TenMinutes", 60, 660, true},
    {"TwoHours", 60, 7000, false},
};

TEST(TrendWindow, ZoomedViewDrawsWhatLiesInIt) {
    WindowHarness h;
    TrendStore store;
    // Four hours at one reading a second: 20.00 in the first half, 30.00 after.
    const std::int64_t start = 1'800'000'000'000;
    for (int s = 0; s < 4 * 3600; ++s) store.Add(7, start + s * 1000LL, s < 2 * 3600 ? 20.0 : 30.0, 50.0);
    TrendWindow trend(store, h.window.get());
    trend.show();
    EXPECT_EQ(DrawnBy(trend.Graph(7, kTemperature)).hundredths, (std::set<long>{2000, 3000}));
    for (const ZoomCase& c : kZooms) {
        SCOPED_TRACE(c.name);
        trend.Plot()->xAxis->setRange(c.fromS, c.toS);
        EXPECT_FALSE(trend.Following());
        std::set<long> inView;
        double first = 1e18;
        double last = -1e18;
        const auto& data = *trend.Graph(7, kTemperature)->data();
        for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
            if (std::isnan(it->value)) continue;
            if (it->key >= c.fromS && it->key <= c.toS) inView.insert(std::lround(it->value * 100));
            first = std::min(first, it->key);
            last = std::max(last, it->key);
        }
        EXPECT_EQ(inView, std::set<long>{2000});
        EXPECT_LE(first, c.fromS);
        EXPECT_GE(last, c.toS - 1.0);
        if (c.onlyTheView) {
            EXPECT_GE(first, c.fromS - 2.0);
            EXPECT_LE(last, c.toS + 2.0);
        }
        EXPECT_DOUBLE_EQ(trend.Plot()->xAxis->range().lower, c.fromS);
        EXPECT_DOUBLE_EQ(trend.Plot()->xAxis->range().upper, c.toS);
    }
}

TEST(TrendWindow, SavesPngAndSvgAndSaysWhyNot) {
    WindowHarness h;
    h.StartedUp();
    RunSession(h);
    TrendWindow* trend = OpenTrend(h);
    ASSERT_NE(trend, nullptr);
    const QString png = h.dir.filePath(QStringLiteral("trend.png"));
    const Result<void, QString> savedPng = trend->SavePicture(png);
    ASSERT_TRUE(savedPng) << savedPng.error().toStdString();
    const QImage image(png);
    EXPECT_EQ(image.size(), trend->Plot()->size());
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2), 0u);

    const QString svg = h.dir.filePath(QStringLiteral("trend.svg"));
    const Result<void, QString> savedSvg = trend->SavePicture(svg);
    ASSERT_TRUE(savedSvg) << savedSvg.error().toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("</svg>"));

    const Result<void, QString> refused = trend->SavePicture(h.dir.filePath(QStringLiteral("missing/trend.png")));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().isEmpty());
}

}  // namespace
}  // namespace qh::test
