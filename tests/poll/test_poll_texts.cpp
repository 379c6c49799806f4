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
