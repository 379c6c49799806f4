// The outputs of a run over a bus that need no line: the tally per device
// and the daily CSV files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/bus_tally.h"
#include "poll/daily_csv_log.h"

namespace qh {
namespace {

// Feeds hand-made poll records to the two outputs and compares the text they produce. Poll builds
// a record from a UTC time, a device and whether it answered; one that did not is a timeout and
// gets no readings. The tally is asked for its summary once the records are in. The daily files
// are read back while the log is still open, so a row has to be in its file by the time Record
// returns.
PollRecord Poll(const char* time, int device, bool answered, const char* temperature = "25.00") {
    PollRecord record;
    record.timeMs = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs).toMSecsSinceEpoch();
    record.device = device;
    record.outcome = answered ? ReplyOutcome::Answered : ReplyOutcome::Timeout;
    if (answered) {
        record.temperature = ReadOut::Of(temperature);
        record.humidity = ReadOut::Of("40.00");
    }
    return record;
}

// A file that cannot be opened reads as empty, so a missing day shows up as a failed comparison
// with the expected header and rows.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BusTally, OneDeviceSummarisesAsARunOfOneAlwaysDid) {
    BusTally bus;
    // Counts the same records with no notion of a device. Its summary is the expected text, so a
    // bus of one must add neither a device heading nor a line of totals.
    PollCounts alone;
    for (const PollRecord& record : {Poll("2026-12-16T08:00:00.000Z", 7, true), Poll("2026-12-16T08:00:01.000Z", 7, false)}) {
        ASSERT_TRUE(bus.Record(record));
        alone.Add(record);
    }
    EXPECT_EQ(bus.Summary(), alone.Summary());
}

TEST(BusTally, SeveralDevicesEachWithTheirBlockThenTheTotals) {
    BusTally bus;
    PollRecord named = Poll("2026-12-16T08:00:00.100Z", 5, true, "30.00");
    named.name = "cold-store";
    ASSERT_TRUE(bus.Record(Poll("2026-12-16T08:00:00.000Z", 1, true, "20.00")));
    ASSERT_TRUE(bus.Record(named));
    ASSERT_TRUE(bus.Record(Poll("2026-12-16T08:00:01.000Z", 1, false)));
    // The same record is sent again as the device's second poll. With the device number and name
    // unchanged, it must join the block already begun and not open a third.
    named.timeMs += 1000;
    named.outcome = ReplyOutcome::BadCrc;
    ASSERT_TRUE(bus.Record(named));
    // Devices are counted, not records: four went in, two from each device.
    EXPECT_EQ(bus.DeviceCount(), 2u);
    const QString summary = QString::fromStdString(bus.Summary());
    // An unnamed device is headed by its number alone; a named one shows the name with the number
    // in brackets, as in "cold-store (5)". The lost polls leave min, mean and max as they were.
    EXPECT_TRUE(summary.startsWith("device 1:\n  polls 2, answered 1, lost 1 (timeout 1)\n"
                                   "  temperature: min 20.00, mean 20.00, max 20.00 °C\n"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("device cold-store (5):\n  polls 2, answered 1, lost 1 (bad_crc 1)\n"
                                 "  temperature: min 30.00, mean 30.00, max 30.00 °C\n"))
        << summary.toStdString();
    // The causes are added up over the devices and do not follow the order of arrival: the timeout
    // was recorded before the bad_crc but is listed after it.
    EXPECT_TRUE(summary.endsWith("all 2 devices: polls 4, answered 2, lost 2 (bad_crc 1, timeout 1)\n"))
        << summary.toStdString();
}

TEST(DailyCsvLog, EachRowGoesToTheFileOfItsUtcDayEachFileWithTheHeader) {
    // Declared before the log, so the log is destroyed first and the folder is removed after it.
    QTemporaryDir dir;
    const QString folder = dir.filePath("new/line1");  // made when missing
    DailyCsvLog log;
    ASSERT_TRUE(log.Open(folder));
    // Two times on each side of midnight UTC. The last millisecond of the 16th and the first of
    // the 17th are neighbours here, so a day boundary off by one would move a row to the other
    // file.
    const char* times[] = {"2026-12-16T23:59:59.800Z", "2026-12-16T23:59:59.999Z", "2026-12-17T00:00:00.000Z",
                           "2026-12-17T00:00:00.200Z"};
    for (const char* time : times) ASSERT_TRUE(log.Record(Poll(time, 1, true)));
    const QByteArray header = "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms\n";
    const QByteArray first = Read(QDir(folder).filePath("2026-12-16.csv"));
    const QByteArray second = Read(QDir(folder).filePath("2026-12-17.csv"));
    // Poll sets neither registers nor a round trip, so those columns are blank: three commas after
    // the device and one at the end of the row.
    EXPECT_EQ(first, header + "2026-12-16T23:59:59.800Z,1,,,25.00,40.00,answered,\n"
                              "2026-12-16T23:59:59.999Z,1,,,25.00,40.00,answered,\n");
    EXPECT_EQ(second, header + "2026-12-17T00:00:00.000Z,1,,,25.00,40.00,answered,\n"
                               "2026-12-17T00:00:00.200Z,1,,,25.00,40.00,answered,\n");
}

TEST(DailyCsvLog, AFolderThatCannotBeMadeIsRefused) {
    QTemporaryDir dir;
    // A regular file stands where a folder is needed, so "file/sub" cannot be created whatever
    // rights the test runs with.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    DailyCsvLog log;
    const RunResult opened = log.Open(dir.filePath("file/sub"));
    ASSERT_FALSE(opened);
    // The message must contain the folder asked for, so that a user can tell which path failed.
    EXPECT_NE(opened.error().text.find(dir.filePath("file/sub").toStdString()), std::string::npos) << opened.error().text;
    EXPECT_EQ(opened.error().kind, FailureKind::Output);
}

}  // namespace
}  // namespace qh
