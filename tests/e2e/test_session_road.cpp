// The session's record end to end: cyclic polling of the simulated sensor
// (every third reply dropped) with the log to file and the trend open; the
// log's rows, read back by the CLI's reader, and the trend's series are the
// readings the window showed, and each lost poll is a gap.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <qcustomplot.h>
#include <set>

#include "app/trend_window.h"
#include "app/window_session.h"
#include "chart/trend_store.h"
#include "poll/csv_log_reader.h"
#include "support_sensor_window.h"

namespace qh::e2e {
namespace {

std::vector<LogRow> ReadLog(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    CsvLogReader reader(in);
    std::vector<LogRow> rows;
    LogRow row;
    while (reader.Next(row)) rows.push_back(row);
    EXPECT_EQ(reader.skippedCount(), 0);
    return rows;
}

std::set<long> DrawnHundredths(const QCPGraph* graph) {
    std::set<long> drawn;
    if (!graph) return drawn;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        if (!std::isnan(it->value)) drawn.insert(std::lround(it->value * 100));
    return drawn;
}

TEST(SessionRoad, LogAndTrendHoldEveryPollOfACyclicRun) {
    constexpr int kPolls = 30;
    SensorWindow road;
    QString error;
    ASSERT_TRUE(road.Start({"--drop", "3"}, error)) << error.toStdString();
    frmMain& w = road.Window();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    ASSERT_TRUE(w.Session()->StartLog(path));
    w.Session()->ShowTrend();
    TrendWindow* trend = w.Session()->TrendView();
    ASSERT_NE(trend, nullptr);

    w.txtTimerSet->setText(QStringLiteral("50"));
    w.cmdOneM->click();
    ASSERT_TRUE(WaitUntil([&] { return road.Polls() >= kPolls; }, 60000)) << "polls: " << road.Polls();
    w.cmdStopOnce->click();
    RunFor(300);  // the last reply, when there is one
    w.Session()->StopLog();

    const std::vector<LogRow> rows = ReadLog(path);
    const std::deque<TrendPoint>& points = w.Session()->Trend().Points(1);
    ASSERT_EQ(rows.size(), points.size());
    // Every poll but the last, which is still waiting for the next request
    // when its reply was dropped.
    EXPECT_GE(int(rows.size()), road.Polls() - 1);
    EXPECT_LE(int(rows.size()), road.Polls());

    std::size_t reply = 0;
    int lost = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].device, 1);
        if (!rows[i].answered) {
            ++lost;
            EXPECT_FALSE(rows[i].temperature || rows[i].humidity);
            EXPECT_TRUE(std::isnan(points[i].temperature) && std::isnan(points[i].humidity));
            continue;
        }
        ASSERT_LT(reply, road.Replies().size());
        const HandledReply& shown = road.Replies()[reply++];
        EXPECT_EQ(rows[i].temperature, shown.value0.toDouble());
        EXPECT_EQ(rows[i].humidity, shown.value1.toDouble());
        EXPECT_NEAR(points[i].temperature, shown.value0.toDouble(), 1e-4);
        EXPECT_NEAR(points[i].humidity, shown.value1.toDouble(), 1e-4);
        EXPECT_EQ(rows[i].timeMs, points[i].timeMs);
    }
    EXPECT_EQ(reply, road.Replies().size());
    EXPECT_GE(lost, road.Polls() / 3 - 1);

    // The trend followed: its last drawing holds the last reading.
    trend->Redraw();
    EXPECT_TRUE(trend->Following());
    const long last = std::lround(road.Replies().back().value0.toDouble() * 100);
    EXPECT_EQ(DrawnHundredths(trend->Graph(1, kTemperature)).count(last), 1u);
    EXPECT_TRUE(road.Boxes().shown.empty());
}

}  // namespace
}  // namespace qh::e2e
