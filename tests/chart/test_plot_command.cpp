// `qh7421d-cli plot` end to end: a known log drawn to PNG and SVG and the
// pictures read back; bad input, bad paths and bad options.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

#include "cli/exit_code_help.h"
#include "plot_run.h"

namespace qh::test {
namespace {

using qh::kExitFile;
using qh::kExitNoData;
using qh::kExitOk;
using qh::kExitUsage;

// 300 polls at 1 s from 08:00:00Z: 20 °C / 80 % with one spike of 26 °C at
// 50 s, lost polls from 100 s to 199 s, then 30 °C / 40 %.
QByteArray KnownLog()
{
    // LogText calls this once per second of the log, with i as the poll number. The figures the
    // SVG test expects follow from these rows: 99 polls of 20, one of 26 and 100 of 30 give a mean
    // of 5006 / 200 = 25.03 °C, and the humidity mean is (8000 + 4000) / 200 = 60 %. Changing a
    // value or a boundary here changes those texts too.
    return LogText(300, [](int i) -> std::optional<QByteArray> {
        // Tested before i < 100, so that the last return is left with polls 200 to 299 alone.
        if (i >= 100 && i < 200)
            return LostRow();
        if (i < 100)
            return AnsweredRow(i == 50 ? 26.0 : 20.0, 80.0);
        return AnsweredRow(30.0, 40.0);
    });
}

// Fixed limits round the stroke #b71c1c (183, 28, 28). A pixel faded towards white fails on green
// and blue: at half strength both are about 141, over the limit of 80. So just the solid core of a
// line counts, not its soft edges.
bool IsTemperatureColour(QRgb c) { return qRed(c) > 140 && qGreen(c) < 80 && qBlue(c) < 80; }
// The same for #1565c0 (21, 101, 192). Green is held between two limits, since it is neither near
// zero nor near full in this blue.
bool IsHumidityColour(QRgb c) { return qBlue(c) > 150 && qRed(c) < 70 && qGreen(c) > 70 && qGreen(c) < 140; }

// The rows of a column with the series' colour inside the plot area.
std::vector<int> ColouredRows(const QImage& image, int x, int top, int bottom, bool (*colour)(QRgb))
{
    // Filled from top to bottom, so the rows come out ascending: front() is the highest point on
    // the picture and back() the lowest. Callers rely on this order. Empty when the column holds
    // none of the colour.
    std::vector<int> rows;
    for (int y = top; y <= bottom; ++y)
        if (colour(image.pixel(x, y)))
            rows.push_back(y);
    return rows;
}

// An axis line, drawn in its series' colour (lighter where it falls
// between pixels): the longest vertical run of that hue.
struct AxisLine {
    // The defaults describe a run of length 0 (bottom - top + 1), so a single matching pixel
    // already beats them. x stays -1 when the picture has no pixel of the hue.
    int x = -1;
    int top = 0;
    int bottom = -1;
};

// Scans column by column and keeps the longest unbroken run. A series that is flat or broken by a
// gap makes short vertical runs, so the axis wins. Of equal runs the leftmost, then the topmost,
// is kept, because the comparison is strict.
AxisLine LongestVerticalRun(const QImage& image, bool (*hue)(QRgb))
{
    AxisLine best;
    for (int x = 0; x < image.width(); ++x) {
        int start = 0;
        // Goes one row past the picture on purpose: at y == height no pixel is read, and a run
        // reaching the bottom edge is closed like the others.
        for (int y = 0; y <= image.height(); ++y) {
            if (y < image.height() && hue(image.pixel(x, y)))
                continue;
            // The run covers start to y - 1, so its length is y - start. With matching pixels in
            // rows 10 to 12, y = 13 gives 3 and stores top 10, bottom 12. Where two misses follow
            // each other, the length is 0 and nothing is stored.
            if (y - start > best.bottom - best.top + 1)
                best = {x, start, y - 1};
            start = y + 1;
        }
    }
    return best;
}

// Compares the channels with each other instead of with fixed limits, so a line faded by
// antialiasing still passes: #b71c1c at half strength is about (219, 141, 141), with red 78 above
// the rest.
bool IsReddish(QRgb c) { return qRed(c) > qGreen(c) + 50 && qRed(c) > qBlue(c) + 50; }
// Green gets a smaller margin than red, because #1565c0 carries a good deal of green: at half
// strength it is about (138, 178, 223), where blue leads green by just 45.
bool IsBluish(QRgb c) { return qBlue(c) > qRed(c) + 50 && qBlue(c) > qGreen(c) + 30; }

// The middle of a line several pixels thick. Gives -1 for no rows, which no real row can be, so
// callers check for > 0 before they compare positions.
double MeanRow(const std::vector<int>& rows)
{
    double sum = 0;
    for (const int y : rows)
        sum += y;
    return rows.empty() ? -1 : sum / double(rows.size());
}

// GoogleTest builds a new fixture for each test, so each has its own folder and its own run.csv. A
// test that needs another log overwrites log_ before it runs the program.
class PlotCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test works on a missing
        // folder or a half-prepared log.
        ASSERT_TRUE(dir_.isValid());
        log_ = dir_.filePath(QStringLiteral("run.csv"));
        ASSERT_TRUE(WriteFile(log_, KnownLog()));
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Removes the folder and the pictures in it when the fixture is destroyed.
    QTemporaryDir dir_;
    QString log_;
};

// Finds the axes by colour first, then turns seconds into columns and reads the rows where each
// series is drawn. Positions are compared with each other, not with fixed pixel numbers, so
// margins and fonts may change without breaking the test.
TEST_F(PlotCommand, PngShowsEachLineWhereItsValuesAreAndNothingAcrossLostPolls)
{
    const QString png = Path(QStringLiteral("run.png"));
    const CliRun run = RunCli({log_, QStringLiteral("-o"), png, QStringLiteral("--size"), QStringLiteral("900x600"),
                               QStringLiteral("--utc")});
    ASSERT_EQ(run.exitCode, kExitOk) << qPrintable(run.err);
    EXPECT_TRUE(run.out.isEmpty());
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(900, 600));

    // The plot area lies between the temperature axis (left, its colour) and
    // the humidity axis (right); the data spans it from 0 s to 299 s.
    const AxisLine leftAxis = LongestVerticalRun(image, IsReddish);
    const AxisLine rightAxis = LongestVerticalRun(image, IsBluish);
    const int left = leftAxis.x;
    const int right = rightAxis.x;
    // Also catches an axis that was not found, whose x is -1, before the mapping below divides the
    // picture by it.
    ASSERT_GT(right - left, 500);
    // One pixel in from each end of the axis line, so that what is drawn at the very ends of the
    // axis is not taken for a series.
    const int top = leftAxis.top + 1;
    const int bottom = leftAxis.bottom - 1;
    ASSERT_GT(bottom - top, 300);
    // Poll 0 lies on the left axis and poll 299 on the right one. With axes 598 pixels apart, 50 s
    // falls at left + 100.
    auto xAt = [&](double seconds) { return left + int(std::lround(seconds / 299.0 * (right - left))); };
    // Rows count downwards, so a higher temperature gives a smaller number here and in humidityY.
    auto temperatureY = [&](double s) { return MeanRow(ColouredRows(image, xAt(s), top, bottom, IsTemperatureColour)); };
    auto humidityY = [&](double s) { return MeanRow(ColouredRows(image, xAt(s), top, bottom, IsHumidityColour)); };

    // 20 °C sits low on its axis and 80 % high on its own; after the gap
    // 30 °C is high and 40 % low.
    for (const double s : {10.0, 30.0, 70.0, 90.0}) {
        SCOPED_TRACE(s);
        // MeanRow gives -1 where the line is absent; without this check the comparisons below
        // could pass or fail for the wrong reason.
        ASSERT_GT(temperatureY(s), 0);
        ASSERT_GT(humidityY(s), 0);
        EXPECT_GT(temperatureY(s), humidityY(s));
        EXPECT_NEAR(temperatureY(s), temperatureY(10), 2.0);  // a flat line
    }
    for (const double s : {210.0, 250.0, 290.0}) {
        SCOPED_TRACE(s);
        ASSERT_GT(temperatureY(s), 0);
        ASSERT_GT(humidityY(s), 0);
        // At least 50 rows higher on the picture than before the gap, and the humidity below as
        // much lower. That is far more than line thickness or rounding could explain.
        EXPECT_LT(temperatureY(s), temperatureY(10) - 50);
        EXPECT_GT(humidityY(s), humidityY(10) + 50);
    }

    // The lost polls: no line of either colour anywhere in their columns.
    for (int x = xAt(104); x <= xAt(195); ++x) {
        // The columns run from 104 s to 195 s, a few seconds inside the gap between the answered
        // polls at 99 s and 200 s, so the ends of the lines on either side do not count. A line
        // joining those two polls would cross all these columns.
        EXPECT_TRUE(ColouredRows(image, x, top, bottom, IsTemperatureColour).empty()) << "temperature at x=" << x;
        EXPECT_TRUE(ColouredRows(image, x, top, bottom, IsHumidityColour).empty()) << "humidity at x=" << x;
    }

    // The one-poll spike to 26 °C reaches well above the 20 °C line.
    int spikeTop = bottom;
    // The spike lasts one poll, a few columns at most, so the three columns on either side allow
    // for rounding in xAt. If no column shows the colour, spikeTop stays at the bottom and the
    // check below fails.
    for (int x = xAt(50) - 3; x <= xAt(50) + 3; ++x) {
        const auto rows = ColouredRows(image, x, top, bottom, IsTemperatureColour);
        if (!rows.empty())
            spikeTop = std::min(spikeTop, rows.front());
    }
    // Positive, since the 30 °C line has the smaller row number.
    const double between = temperatureY(10) - temperatureY(250);  // 10 °C in pixels
    // The spike should rise 0.6 of the way from 20 to 30 °C; half is asked for, to leave room for
    // antialiasing. With the lines at rows 400 and 100, 26 °C lies at row 220 and the limit is
    // 250. A drawing that averaged the spike away would fail.
    EXPECT_LT(spikeTop, temperatureY(10) - 0.5 * between);
}

TEST_F(PlotCommand, SvgIsWellFormedWithBothSeriesAndTheirFigures)
{
    const QString svg = Path(QStringLiteral("run.svg"));
    // The title holds <, > and & so that escaping is tested: a raw < or & would make the XML
    // reader stop with an error, and the title must read back as it was given.
    const CliRun run = RunCli({log_, QStringLiteral("--output"), svg, QStringLiteral("--utc"), QStringLiteral("--title"),
                               QStringLiteral("Chamber <3> & co")});
    ASSERT_EQ(run.exitCode, kExitOk) << qPrintable(run.err);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    QXmlStreamReader xml(&file);
    int temperatureLines = 0;
    int humidityLines = 0;
    QStringList texts;
    QString title;
    QString desc;
    // The stroke of the g element opened last. It is not restored when a g closes, so a line is
    // counted under the most recent g, and a g without a stroke clears it.
    QString groupStroke;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"g") {
            groupStroke = xml.attributes().value(QStringLiteral("stroke")).toString();
        } else if (name == u"polyline" || name == u"path") {
            // The comparison adds 1 when the stroke matches and 0 when not, so a line in another
            // colour, such as a grid line, counts for neither series.
            temperatureLines += groupStroke == u"#b71c1c";
            humidityLines += groupStroke == u"#1565c0";
        } else if (name == u"text") {
            // Child elements are taken in because readElementText by default raises an error on
            // them, which would end the loop early.
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == u"title") {
            title = xml.readElementText();
        } else if (name == u"desc") {
            desc = xml.readElementText();
        }
    }
    // The loop also ends at a parse error, so this has to come before the counts and texts are
    // judged.
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString()) << " at line " << xml.lineNumber();
    EXPECT_GT(temperatureLines, 2);
    EXPECT_GT(humidityLines, 2);
    const QString all = texts.join(u'\n');
    // The lost polls enter the poll count below but not these figures: the mean is taken over the
    // 200 answered polls, 5006 / 200.
    EXPECT_TRUE(all.contains(QStringLiteral("Temperature (°C): min 20.00, mean 25.03, max 30.00"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("Humidity (%): min 40.00, mean 60.00, max 80.00"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("300 polls, 100 lost"))) << qPrintable(all);
    EXPECT_EQ(title, QStringLiteral("Chamber <3> & co"));
    // The last poll is 299 s after the first, hence 08:04:59.
    EXPECT_EQ(desc, QStringLiteral("Device 1, 2026-12-16 08:00:00 – 08:04:59 UTC"));
}

TEST_F(PlotCommand, GarbageBetweenGoodRowsIsSkippedAndReportedByLine)
{
    QByteArray text = KnownLog();
    QList<QByteArray> lines = text.split('\n');
    lines.insert(3, "this is not a row");
    // Right in shape but for one field that is not a number, so the whole row has to be refused,
    // not just that value.
    lines.insert(6, "2026-12-16T08:00:04.000Z,1,2000,8000,twenty,80.00,answered,12");
    // A line far longer than a row counts as one unreadable row, not as several.
    lines.insert(7, QByteArray(5000, 'x'));
    for (int i = 0; i < 5; ++i)
        lines.insert(100 + i, "garbage");
    ASSERT_TRUE(WriteFile(log_, lines.join('\n')));

    const QString png = Path(QStringLiteral("run.png"));
    const CliRun run = RunCli({log_, QStringLiteral("-o"), png});
    EXPECT_EQ(run.exitCode, kExitOk);
    // Three single lines and five in a block (101 to 105) make 8. The message names the first five
    // and shortens the rest to "...".
    EXPECT_TRUE(run.err.contains(QStringLiteral("skipped 8 unreadable rows (line 4, 7, 8, 101, 102, ...)")))
        << qPrintable(run.err);
    EXPECT_TRUE(QImage(png).width() > 0);
}

TEST_F(PlotCommand, TimeRangeAndDeviceChooseTheRowsAndNameThemInTheTitle)
{
    // Devices 1 and 2 take turns.
    ASSERT_TRUE(WriteFile(log_, LogText(300, [](int i) -> std::optional<QByteArray> {
        // Even seconds go to device 1 at 20 °C, odd ones to device 2 at 21 °C. Device 2 therefore
        // starts at 08:00:01, as its case expects.
        return AnsweredRow(20.0 + i % 2, 50.0, 1 + i % 2);
    })));
    // Relative times count back from the last row, 08:04:59, not from now: -60s is 08:03:59 and
    // -4m is 08:00:59. A bound given as an option is shown as given, even before the first row
    // (07:04:59 for -1h); without one, the chosen rows supply it. An offset is converted, so
    // 09:02:00+01:00 reads 08:02:00.
    struct Case {
        QStringList options;
        QString desc;
    } cases[] = {
        {{}, QStringLiteral("Devices 1, 2, 2026-12-16 08:00:00 – 08:04:59 UTC")},
        {{QStringLiteral("--device"), QStringLiteral("2")}, QStringLiteral("Device 2, 2026-12-16 08:00:01 – 08:04:59 UTC")},
        {{QStringLiteral("--from"), QStringLiteral("-60s")}, QStringLiteral("Devices 1, 2, 2026-12-16 08:03:59 – 08:04:59 UTC")},
        {{QStringLiteral("--from"), QStringLiteral("-1h"), QStringLiteral("--to"), QStringLiteral("-4m")},
         QStringLiteral("Devices 1, 2, 2026-12-16 07:04:59 – 08:00:59 UTC")},
        {{QStringLiteral("--from"), QStringLiteral("2026-12-16T08:01:00.000Z"), QStringLiteral("--to"),
          QStringLiteral("2026-12-16T09:02:00+01:00")},
         QStringLiteral("Devices 1, 2, 2026-12-16 08:01:00 – 08:02:00 UTC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.options.join(u' ')));
        const QString svg = Path(QStringLiteral("range.svg"));
        const CliRun run = RunCli(QStringList{log_, QStringLiteral("-o"), svg, QStringLiteral("--utc")} + c.options);
        ASSERT_EQ(run.exitCode, kExitOk) << qPrintable(run.err);
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(content.contains(QStringLiteral("<desc>") + c.desc + QStringLiteral("</desc>"))) << qPrintable(content.left(600));
    }
}

// A bus as `poll --address 1,5,9` logs it: a round a second, the devices 30 ms
// apart within it, device 5 silent from round 100 to 199. Each device's
// readings are constant: 20, 23 and 30 °C, 90, 86 and 72 %.
struct BusDevice {
    int address;
    double temperature;
    double humidity;
    QRgb temperatureColour;  // its lines' colours, device after device
    QRgb humidityColour;
};
// Listed from the coldest to the warmest; the sort check in the bus test depends on this order.
// The colours go by position among the devices drawn, not by address.
const BusDevice kBus[] = {
    {1, 20.0, 90.0, qRgb(0xb7, 0x1c, 0x1c), qRgb(0x15, 0x65, 0xc0)},
    {5, 23.0, 86.0, qRgb(0xe6, 0x51, 0x00), qRgb(0x00, 0x83, 0x8f)},
    {9, 30.0, 72.0, qRgb(0x6a, 0x1b, 0x9a), qRgb(0x2e, 0x7d, 0x32)},
};

QByteArray BusLog()
{
    // Must be UTC: the times are written with toString, which adds the Z just for a UTC time.
    const QDateTime start(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    // Asked for no rows, LogText supplies the start of the log; the rows are added by hand,
    // because LogText writes one a second and these need three, 30 ms apart.
    QByteArray text = LogText(0, [](int) { return std::nullopt; });
    for (int round = 0; round < 300; ++round) {
        for (int k = 0; k < 3; ++k) {
            const BusDevice& d = kBus[k];
            const QByteArray row = d.address == 5 && round >= 100 && round < 200
                                       ? LostRow(d.address)
                                       : AnsweredRow(d.temperature, d.humidity, d.address);
            // Round 2 for the third device gives 08:00:02.060Z.
            text += start.addMSecs(round * 1000 + k * 30).toString(Qt::ISODateWithMs).toUtf8() + ',' + row + '\n';
        }
    }
    return text;
}

// The pixel is `colour` laid on white at some strength (antialiasing fades
// all three channels alike): the strength that fits it best leaves each
// channel within a few steps, which tells the palette's colours apart.
bool IsInk(QRgb pixel, QRgb colour)
{
    // Distance from white in each channel, so that white is zero and fading a colour scales all
    // three by the same factor.
    const int drawn[] = {255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel)};
    const int pure[] = {255 - qRed(colour), 255 - qGreen(colour), 255 - qBlue(colour)};
    double dot = 0;
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        dot += double(drawn[i]) * pure[i];
        norm += double(pure[i]) * pure[i];
    }
    // The least-squares factor that brings pure closest to drawn. For #b71c1c, pure is (72, 227,
    // 227); a pixel (219, 141, 141) gives drawn (36, 114, 114) and a strength of about 0.50. The
    // colour must not be white, for which norm is 0.
    const double strength = dot / norm;
    // Paler pixels are refused, because near white the differences between the palette's colours
    // shrink below the tolerance and one pixel would fit several of them.
    if (strength < 0.4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(drawn[i] - strength * pure[i]) > 14)
            return false;
    return true;
}

TEST_F(PlotCommand, ABusLogDrawsEachDeviceAsItsOwnLineWithItsOwnGapsAndFigures)
{
    ASSERT_TRUE(WriteFile(log_, BusLog()));
    const QString png = Path(QStringLiteral("bus.png"));
    const CliRun run = RunCli({log_, QStringLiteral("-o"), png, QStringLiteral("--size"), QStringLiteral("900x600"),
                               QStringLiteral("--utc")});
    ASSERT_EQ(run.exitCode, kExitOk) << qPrintable(run.err);
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(900, 600));
    const AxisLine leftAxis = LongestVerticalRun(image, IsReddish);
    const AxisLine rightAxis = LongestVerticalRun(image, IsBluish);
    const int left = leftAxis.x;
    const int right = rightAxis.x;
    ASSERT_GT(right - left, 500);
    const int top = leftAxis.top + 1;
    const int bottom = leftAxis.bottom - 1;
    // The last row belongs to the third device in round 299, 60 ms after the full second, so the
    // axis ends at 299.06 s.
    auto xAt = [&](double seconds) { return left + int(std::lround(seconds / 299.06 * (right - left))); };
    // Uses IsInk, not the two colour tests above, since six colours have to be told apart here.
    auto rowsOf = [&](double seconds, QRgb colour) {
        std::vector<int> rows;
        for (int y = top; y <= bottom; ++y)
            if (IsInk(image.pixel(xAt(seconds), y), colour))
                rows.push_back(y);
        return rows;
    };

    // One time, 150 s, falls in device 5's silence; the others lie clear of its edges on both
    // sides.
    for (const double s : {10.0, 60.0, 150.0, 240.0, 290.0}) {
        SCOPED_TRACE(s);
        const bool fiveSilent = s > 100 && s < 199;
        std::vector<double> temperatureRows;
        for (const BusDevice& d : kBus) {
            SCOPED_TRACE(d.address);
            for (const QRgb colour : {d.temperatureColour, d.humidityColour}) {
                const std::vector<int> rows = rowsOf(s, colour);
                if (d.address == 5 && fiveSilent) {
                    EXPECT_TRUE(rows.empty()) << "a line across the device's lost polls";
                    continue;
                }
                // Drawn there, and flat: no sawtooth to the other devices.
                ASSERT_FALSE(rows.empty());
                // A line that joined the devices in log order would jump between their values each
                // second and fill many rows of a column; a flat one is a few pixels thick.
                EXPECT_LE(rows.back() - rows.front(), 3);
            }
            if (!(d.address == 5 && fiveSilent))
                temperatureRows.push_back(MeanRow(rowsOf(s, d.temperatureColour)));
        }
        // Warmer devices come later in kBus and lie higher, so their rows must fall from first to
        // last; read backwards they rise. During the silence just devices 1 and 9 are compared.
        EXPECT_TRUE(std::is_sorted(temperatureRows.rbegin(), temperatureRows.rend())) << "the warmest drawn highest";
    }

    const QString svg = Path(QStringLiteral("bus.svg"));
    ASSERT_EQ(RunCli({log_, QStringLiteral("-o"), svg, QStringLiteral("--utc")}).exitCode, kExitOk);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    for (const char* text : {"Temperature, device 1 (°C): min 20.00, mean 20.00, max 20.00",
                             "Humidity, device 1 (%): min 90.00, mean 90.00, max 90.00",
                             "Temperature, device 5 (°C): min 23.00, mean 23.00, max 23.00",
                             "Humidity, device 9 (%): min 72.00, mean 72.00, max 72.00", "900 polls, 100 lost",
                             "<desc>Devices 1, 5, 9, 2026-12-16 08:00:00 – 08:04:59 UTC</desc>"})
        EXPECT_TRUE(content.contains(QString::fromUtf8(text))) << text;

    // --device keeps one, in the first colours, its legend without the number.
    const CliRun one = RunCli({log_, QStringLiteral("-o"), svg, QStringLiteral("--utc"), QStringLiteral("--device"),
                               QStringLiteral("5")});
    ASSERT_EQ(one.exitCode, kExitOk) << qPrintable(one.err);
    // The run above rewrote the picture under the same name. QFile refuses to open a file that is
    // already open, so it is closed first and then read from the start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString chosen = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(chosen.contains(QStringLiteral("Temperature (°C): min 23.00, mean 23.00, max 23.00")));
    EXPECT_TRUE(chosen.contains(QStringLiteral("300 polls, 100 lost")));
    EXPECT_FALSE(chosen.contains(QStringLiteral("device 1")));
}

TEST_F(PlotCommand, LocalTimeNamesItsZoneAndSignedOffset)
{
    ASSERT_TRUE(WriteFile(log_, LogText(300, [](int) -> std::optional<QByteArray> { return AnsweredRow(20.0, 50.0); })));
    // One log, 08:00:00 to 08:04:59 UTC, seen from four zones. The date is in December, so Berlin
    // and New York are on standard time. Kolkata covers an offset that is not a whole hour, New
    // York a negative one, and UTC is named without an offset.
    struct Case {
        const char* tz;
        QString desc;
    } cases[] = {
        {"Europe/Berlin", QStringLiteral("Device 1, 2026-12-16 09:00:00 – 09:04:59 CET, UTC+01:00")},
        {"America/New_York", QStringLiteral("Device 1, 2026-12-16 03:00:00 – 03:04:59 EST, UTC-05:00")},
        {"Asia/Kolkata", QStringLiteral("Device 1, 2026-12-16 13:30:00 – 13:34:59 IST, UTC+05:30")},
        {"UTC", QStringLiteral("Device 1, 2026-12-16 08:00:00 – 08:04:59 UTC")},
    };
    // Null when TZ was not set, which differs from set but empty; the restoring line below keeps
    // the two apart.
    const QByteArray savedTz = qgetenv("TZ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        qputenv("TZ", c.tz);  // the program's local time zone
        const QString svg = Path(QStringLiteral("zone.svg"));
        const CliRun run = RunCli({log_, QStringLiteral("-o"), svg});
        ASSERT_EQ(run.exitCode, kExitOk) << qPrintable(run.err);
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(content.contains(QStringLiteral("<desc>") + c.desc + QStringLiteral("</desc>"))) << qPrintable(content.left(600));
    }
    if (savedTz.isNull()) qunsetenv("TZ"); else qputenv("TZ", savedTz);
}

TEST_F(PlotCommand, BadInputPathsAndOptionsEndWithTheirCodeAndNoPicture)
{
    // The cases share this output, and none may create it: its absence is checked after each run,
    // so a picture left by one case would show at once.
    const QString png = Path(QStringLiteral("out.png"));
    const QString empty = Path(QStringLiteral("empty.csv"));
    const QString headerOnly = Path(QStringLiteral("header.csv"));
    const QString garbage = Path(QStringLiteral("garbage.csv"));
    ASSERT_TRUE(WriteFile(empty, {}));
    ASSERT_TRUE(WriteFile(headerOnly, LogText(0, [](int) { return std::nullopt; })));
    ASSERT_TRUE(WriteFile(garbage, "a,b,c\n\x01\x02\x03\nlorem ipsum\n"));
    // An ordinary file, used below as if it were a folder in the output path.
    const QString plainFile = Path(QStringLiteral("plain"));
    ASSERT_TRUE(WriteFile(plainFile, "x"));

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        // A part of the expected error output, not the whole of it.
        QString message;
    } cases[] = {
        {"missing log", {Path(QStringLiteral("nope.csv")), QStringLiteral("-o"), png}, kExitFile,
         QStringLiteral("cannot read '%1': No such file or directory").arg(Path(QStringLiteral("nope.csv")))},
        {"folder as log", {dir_.path(), QStringLiteral("-o"), png}, kExitFile, QStringLiteral("it is a folder")},
        {"empty log", {empty, QStringLiteral("-o"), png}, kExitNoData, QStringLiteral("holds no readable row")},
        {"header only", {headerOnly, QStringLiteral("-o"), png}, kExitNoData, QStringLiteral("holds no readable row")},
        {"only garbage", {garbage, QStringLiteral("-o"), png}, kExitNoData, QStringLiteral("holds no readable row")},
        {"garbage, relative time", {garbage, QStringLiteral("-o"), png, QStringLiteral("--from"), QStringLiteral("-1h")},
         kExitNoData, QStringLiteral("holds no readable row")},
        {"no row in range",
         {log_, QStringLiteral("-o"), png, QStringLiteral("--from"), QStringLiteral("2027-01-01T00:00:00Z")}, kExitNoData,
         QStringLiteral("none of them in the chosen time range")},
        {"no row of the device", {log_, QStringLiteral("-o"), png, QStringLiteral("--device"), QStringLiteral("9")},
         kExitNoData, QStringLiteral("or device")},
        {"output folder missing", {log_, QStringLiteral("-o"), Path(QStringLiteral("no/such/dir/out.png"))}, kExitFile,
         QStringLiteral("cannot write")},
        {"output under a file", {log_, QStringLiteral("-o"), plainFile + QStringLiteral("/out.svg")}, kExitFile,
         QStringLiteral("cannot write")},
        {"output is a folder", {log_, QStringLiteral("-o"), Path(QStringLiteral("d.png"))}, kExitFile,
         QStringLiteral("cannot write")},
        {"output neither png nor svg", {log_, QStringLiteral("-o"), Path(QStringLiteral("out.jpg"))}, kExitUsage,
         QStringLiteral("must end in .png or .svg")},
        {"no output", {log_}, kExitUsage, QStringLiteral("--output FILE is required")},
        {"no log", {QStringLiteral("-o"), png}, kExitUsage, QStringLiteral("give the CSV log")},
        {"two logs", {log_, log_, QStringLiteral("-o"), png}, kExitUsage, QStringLiteral("one CSV log at a time")},
        {"size too small", {log_, QStringLiteral("-o"), png, QStringLiteral("--size"), QStringLiteral("10x10")}, kExitUsage,
         QStringLiteral("--size: '10x10' is not WxH from 480x320 to 8000x8000")},
        {"size not WxH", {log_, QStringLiteral("-o"), png, QStringLiteral("--size"), QStringLiteral("big")}, kExitUsage,
         QStringLiteral("--size")},
        {"size huge", {log_, QStringLiteral("-o"), png, QStringLiteral("--size"), QStringLiteral("99999999999x2")}, kExitUsage,
         QStringLiteral("--size")},
        {"from not a time", {log_, QStringLiteral("-o"), png, QStringLiteral("--from"), QStringLiteral("yesterday")},
         kExitUsage, QStringLiteral("--from: 'yesterday' is not a time")},
        {"to not a time", {log_, QStringLiteral("-o"), png, QStringLiteral("--to"), QStringLiteral("2h")}, kExitUsage,
         QStringLiteral("--to: '2h' is not a time")},
        {"from after to",
         {log_, QStringLiteral("-o"), png, QStringLiteral("--from"), QStringLiteral("-1m"), QStringLiteral("--to"),
          QStringLiteral("-2m")},
         kExitUsage, QStringLiteral("--from must be earlier than --to")},
        {"device out of range", {log_, QStringLiteral("-o"), png, QStringLiteral("--device"), QStringLiteral("256")},
         kExitUsage, QStringLiteral("--device: '256' is not a number from 0 to 255")},
        {"unknown option", {log_, QStringLiteral("-o"), png, QStringLiteral("--colour")}, kExitUsage,
         QStringLiteral("unknown option --colour (see --help)")},
        {"missing value", {log_, QStringLiteral("-o")}, kExitUsage, QStringLiteral("-o needs a value (see --help)")},
    };
    // Has to exist before the runs. Its name ends in .png, so the case passes the check of the
    // extension and fails at writing. Being a folder, it is not among the five files counted at
    // the end: run.csv, empty.csv, header.csv, garbage.csv and plain.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("d.png")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(c.args);
        // Expectations, not assertions, so one failing case does not keep the rest from running.
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
        EXPECT_TRUE(run.err.endsWith(u'\n'));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(png));
    }
    // Nothing left behind by the refused writes.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST(PlotHelp, SaysWhatRelativeTimesMean)
{
    // Asked for help, the command needs neither a log nor an output, and its text goes to standard
    // output with nothing on standard error.
    const CliRun run = RunCli({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_TRUE(run.out.contains(QStringLiteral("relative to the log's end"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("8  plot: the log holds no readable row")));
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
}

}  // namespace
}  // namespace qh::test
