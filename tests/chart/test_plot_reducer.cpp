// The reduction of a long log to a chart's columns: spikes, breaks and the
// figures of the legend must survive it, and memory must not grow.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chart/plot_reducer.h"

namespace qh {
namespace {

Sample Answered(std::int64_t t, double temperature, double humidity)
{
    return Sample{t, {temperature, humidity}, true};
}

Sample Lost(std::int64_t t) { return Sample{t, {std::nullopt, std::nullopt}, false}; }

// Pieces of line a chart would draw for one series.
int Segments(const PlotReducer& r, Series s)
{
    int segments = 0;
    bool started = false;
    for (const Column& column : r.columns()) {
        const Cell& cell = column.cells[s];
        if (cell.count == 0)
            continue;
        if (!started || cell.breakBefore)
            ++segments;
        started = true;
    }
    return segments;
}

TEST(PlotReducer, ASingleSpikeInAMillionSamplesStaysAndMemoryStaysBounded)
{
    PlotReducer r(2400);
    const long n = 1'000'000;
    for (long i = 0; i < n; ++i) {
        const double temperature = i == 777'777 ? 99.0 : 25.0;
        const double humidity = i == 123'456 ? -5.0 : 50.0;
        r.Add(Answered(1'797'379'200'000 + i * 50, temperature, humidity));
    }
    EXPECT_LE(r.columns().size(), 2400u);
    EXPECT_GE(r.columns().size(), 1200u);  // the plot is still one to two columns per pixel
    int spikes = 0;
    int dips = 0;
    for (const Column& c : r.columns()) {
        spikes += c.cells[kTemperature].max == 99.0;
        dips += c.cells[kHumidity].min == -5.0;
    }
    EXPECT_EQ(spikes, 1);
    EXPECT_EQ(dips, 1);
    const SeriesSummary& t = r.summary(kTemperature);
    EXPECT_EQ(t.count, n);
    EXPECT_EQ(t.min, 25.0);
    EXPECT_EQ(t.max, 99.0);
    EXPECT_NEAR(t.mean(), 25.0 + 74.0 / double(n), 1e-9);
    EXPECT_EQ(r.summary(kHumidity).min, -5.0);
    EXPECT_EQ(Segments(r, kTemperature), 1);
    EXPECT_EQ(r.samples(), n);
    EXPECT_EQ(r.lostPolls(), 0);
}

TEST(PlotReducer, LinesBreakAtLostPollsInvalidReadingsAndTimeGapsOnly)
{
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        int temperatureSegments;
        int humiditySegments;
        long lost;
    };
    auto run = [](std::int64_t from, std::int64_t to, std::int64_t step = 10) {
        std::vector<Sample> s;
        for (std::int64_t t = from; t < to; t += step)
            s.push_back(Answered(t, 20.0 + double(t % 7), 50.0));
        return s;
    };
    auto join = [](std::vector<Sample> a, const std::vector<Sample>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Sample> lostRun = run(0, 500);
    for (std::int64_t t = 500; t < 700; t += 10)
        lostRun.push_back(Lost(t));
    lostRun = join(lostRun, run(700, 1000));

    std::vector<Sample> invalidTemperature = run(0, 500);
    invalidTemperature.push_back(Sample{500, {std::nullopt, 50.0}, true});
    invalidTemperature = join(invalidTemperature, run(510, 1000));

    std::vector<Sample> slowPoll = run(0, 500);
    slowPoll = join(slowPoll, run(520, 1000));  // 30 ms after 10 ms steps: slow, not a gap

    const Case cases[] = {
        {"steady", run(0, 1000), 1, 1, 0},
        {"lost polls", lostRun, 2, 2, 20},
        {"one lost poll", join(join(run(0, 500), {Lost(500)}), run(510, 1000)), 2, 2, 1},
        {"invalid temperature", invalidTemperature, 2, 1, 0},
        {"slow poll", slowPoll, 1, 1, 0},
        {"gap between joined runs", join(run(0, 500), run(60'000, 61'000)), 2, 2, 0},
        {"time going back", join(run(5'000, 6'000), run(0, 1'000)), 2, 2, 0},
        {"only lost polls", {Lost(0), Lost(10), Lost(20)}, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotReducer r(1000);
        for (const Sample& s : c.samples)
            r.Add(s);
        EXPECT_EQ(Segments(r, kTemperature), c.temperatureSegments);
        EXPECT_EQ(Segments(r, kHumidity), c.humiditySegments);
        EXPECT_EQ(r.lostPolls(), c.lost);
        EXPECT_EQ(r.samples(), long(c.samples.size()));
    }
}

TEST(PlotReducer, AGapWiderThanAColumnSurvivesMerging)
{
    // 200 s of lost polls in the middle of 1000 s at 1 ms: the columns end
    // up hundreds of ms wide, and the gap must still show as empty columns
    // with the line broken once.
    PlotReducer r(2000);
    for (std::int64_t t = 0; t < 1'000'000; ++t) {
        if (t >= 400'000 && t < 600'000)
            r.Add(Lost(t));
        else
            r.Add(Answered(t, 20.0, 50.0));
    }
    EXPECT_EQ(Segments(r, kTemperature), 2);
    EXPECT_EQ(Segments(r, kHumidity), 2);
    long emptyMs = 0;
    for (const Column& c : r.columns())
        emptyMs += c.cells[kTemperature].count == 0 ? r.widthMs() : 0;
    EXPECT_GE(emptyMs, 200'000 - 2 * r.widthMs());
    EXPECT_LE(emptyMs, 200'000);
}

TEST(PlotReducer, MinAndMaxKeepTheirOrderInTime)
{
    // Rising then falling: the columns of the rise draw min then max, those
    // of the fall max then min, so the line never zigzags back.
    PlotReducer r(100);
    for (std::int64_t t = 0; t < 10'000; ++t) {
        const double v = t < 5'000 ? double(t) : double(10'000 - t);
        r.Add(Answered(t, v, v));
    }
    ASSERT_LE(r.columns().size(), 100u);
    const std::int64_t width = r.widthMs();
    for (std::size_t i = 0; i < r.columns().size(); ++i) {
        const Cell& cell = r.columns()[i].cells[kTemperature];
        const std::int64_t start = r.originMs() + std::int64_t(i) * width;
        if (cell.count < 2 || (start < 5'000 && start + width > 5'000))
            continue;  // the column holding the peak has both
        EXPECT_EQ(cell.minFirst, start < 5'000) << "column " << i;
    }
}

TEST(PlotReducer, ColumnsStayBoundedForAnyTimesInAnyOrder)
{
    std::mt19937_64 random(7);
    // From year 1 to year 9999, in no order.
    std::uniform_int_distribution<std::int64_t> time(-62'135'596'800'000, 253'402'300'799'000);
    PlotReducer r(64);
    for (int i = 0; i < 20'000; ++i)
        r.Add(Answered(time(random), 1.0, 2.0));
    EXPECT_LE(r.columns().size(), 64u);
    long counted = 0;
    for (const Column& c : r.columns())
        counted += c.cells[kTemperature].count;
    EXPECT_EQ(counted, 20'000);
    EXPECT_LE(r.originMs(), r.firstMs());
    EXPECT_GT(r.originMs() + std::int64_t(r.columns().size()) * r.widthMs(), r.lastMs());
}

}  // namespace
}  // namespace qh
