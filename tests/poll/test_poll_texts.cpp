// The texts a poll run shows are written without Qt on both roads; they must
// stay what Qt's number and date writers gave.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/poll_texts.h"
#include "console/poll_console.h"
#include "protocol/numeric_text.h"

namespace qh {
namespace {

TEST(FixedText, WritesFiguresAsQtDoes) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {-0.0, 2, "0.00"},        {-0.001, 2, "-0.00"},  {0.125, 2, "0.13"},   {-0.125, 2, "-0.13"},
        {123456.125, 2, "123456.13"}, {2.675, 2, "2.67"}, {-19.995, 2, "-20.00"}, {0.375, 1, "0.4"},
        {0.25, 1, "0.3"},         {0.35, 1, "0.3"},      {9.64, 1, "9.6"},     {20.0, 2, "20.00"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
        EXPECT_EQ(FixedText(c.value, c.decimals), QString::number(c.value, 'f', c.decimals).toStdString()) << c.value;
    }
}

TEST(FixedText, AgreesWithQtOnManyFigures) {
    std::mt19937_64 random(7421);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<int> eighths(-800000, 800000);
    for (int i = 0; i < 20000; ++i) {
        // Eighths are exact halves at one and two decimals, the rest is anything.
        const double value = i % 2 ? wide(random) : eighths(random) / 8.0;
        for (const int decimals : {1, 2}) {
            ASSERT_EQ(FixedText(value, decimals), QString::number(value, 'f', decimals).toStdString()) << value;
        }
    }
}

// The figures of every poll are written from their binary form below 1e12
// and up to 3 decimals, else the general way: both sides of each edge agree
// with Qt (halves at 0 and 3 decimals, the smallest magnitudes, 1e12).
TEST(FixedText, AgreesWithQtOnBothSidesOfTheShortRoad) {
    const double edges[] = {0.5,    1.5,   2.5,       -0.5,     -2.5,    0.0625,   -0.0625, 0.0005,  0.00049,
                            0.00048828125, 0.000488281249, -0.0004, 999999999999.5, 1e12, -1e12, 1e12 + 0.5,
                            4503599627370495.5, 0.1,  -0.05,    1234.5678, 1e-300};
    for (const double value : edges) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            EXPECT_EQ(FixedText(value, decimals), QString::number(value, 'f', decimals).toStdString())
                << value << " with " << decimals;
        }
    }
    std::mt19937_64 random(2117);
    std::uniform_int_distribution<std::int64_t> sixteenths(-16'000'000'000'000LL, 16'000'000'000'000LL);
    std::uniform_int_distribution<int> power(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        // sixteenths: exact halves at 0 to 3 decimals; the rest any magnitude
        const double value = i % 2 ? sixteenths(random) / 16.0 : std::ldexp(1.0 + (i % 1000) / 1000.0, power(random) * 3);
        for (const int decimals : {0, 3}) {
            ASSERT_EQ(FixedText(value, decimals), QString::number(value, 'f', decimals).toStdString()) << value;
        }
    }
}

TEST(PollLineText, TimeDeviceOutcomeReadingsAndRoundTripOnOneLine) {
    const std::string longReading = std::string(300, '9') + ".95";
    struct Case {
        PolledLine poll;
        std::string text;
    };
    const Case cases[] = {
        {{1765873800050, 1, "answered", "25.30", "45.00", 9.64}, "2025-12-16T08:30:00.050Z 1 answered 25.30 45.00 9.6\n"},
        {{0, 247, "timeout", "", "", std::nullopt}, "1970-01-01T00:00:00.000Z 247 timeout - - -\n"},
        {{-1, -3, "answered", "-0.01", "0", 0.05}, "1969-12-31T23:59:59.999Z -3 answered -0.01 0 0.1\n"},
        {{1765873800050, 1, "answered", longReading, "0.00", 1e13},
         "2025-12-16T08:30:00.050Z 1 answered " + longReading + " 0.00 10000000000000.0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(PollLineText(c.poll), c.text);
    // a year beyond four digits, never from a clock, still leads its line
    const std::int64_t farAway = 253402300800000;  // 10000-01-01
    EXPECT_EQ(PollLineText({farAway, 1, "answered", "1.00", "2.00", 1.0}), UtcTimeText(farAway) + " 1 answered 1.00 2.00 1.0\n");
}

TEST(UtcTimeText, IsQtsIsoDateWithMilliseconds) {
    for (const qint64 ms : {-1LL, 0LL, 1765873800050LL, 1798761599999LL, 951782400000LL, 4102444800001LL}) {
        EXPECT_EQ(UtcTimeText(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString())
            << ms;
    }
}

TEST(PollLines, AnOutputThatTakesNoMoreEndsTheRun) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full on this system";
    PollLines lines(full);
    PollRecord record;
    record.timeMs = QDateTime::currentMSecsSinceEpoch();
    record.outcome = ReplyOutcome::Timeout;
    const RunResult recorded = lines.Record(record);
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().text, "cannot write the output: No space left on device");
    EXPECT_EQ(recorded.error().kind, FailureKind::Output);
    std::fclose(full);
}

}  // namespace
}  // namespace qh
