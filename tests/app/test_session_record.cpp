// The session's record of every exchange: each request and the reply the
// window takes for it become the CLI's poll records, in the trend's store and
// in the log to file, whose rows the CLI's reader reads back; a log that
// cannot be written stops with a message and keeps the rows written.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <vector>

#include "app/session_actions.h"
#include "app/window_session.h"
#include "poll/csv_log.h"
#include "poll/csv_log_reader.h"
#include "protocol/crc16.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

// A measurement reply of `device` with two registers; a spoilt one fails its CRC.
QByteArray Reply(std::uint8_t device, std::uint16_t r0, std::uint16_t r1, bool spoilt = false) {
    std::vector<std::uint8_t> bytes{device, 0x03, 0x04, std::uint8_t(r0 >> 8), std::uint8_t(r0),
                                    std::uint8_t(r1 >> 8), std::uint8_t(r1)};
    const CrcBytes crc = Crc16(bytes, std::int16_t(bytes.size() - 1));
    bytes.push_back(crc.HiByte);
    bytes.push_back(std::uint8_t(crc.LoByte ^ (spoilt ? 0x01 : 0x00)));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

struct Exchange {
    int device;
    std::optional<QByteArray> reply;  // none: nothing came before the next request
    const char* outcome;
    std::optional<double> temperature;
    std::optional<double> humidity;
};

// Two addresses, a lost poll, an invalid register, a reply that fails its CRC.
const std::vector<Exchange> kSession = {
    {1, Reply(1, 2530, 4500), "answered", 25.30, 45.00},
    {2, Reply(2, 2000, 6000), "answered", 20.00, 60.00},
    {1, std::nullopt, "timeout", std::nullopt, std::nullopt},
    {1, Reply(1, 2540, 0xFFFF), "answered", 25.40, std::nullopt},
    {2, Reply(2, 2010, 6010, true), "bad_crc", std::nullopt, std::nullopt},
    {1, Reply(1, 2550, 4550), "answered", 25.50, 45.50},
};

// "单次" for each exchange in turn, its reply delivered as the port would.
void PollAll(WindowHarness& h, const std::vector<Exchange>& exchanges) {
    for (const Exchange& exchange : exchanges) {
        h.window->txtStationID->setText(QString::number(exchange.device));
        h.window->comDoOnce_Click();
        if (exchange.reply) h.comm->Receive(*exchange.reply);
    }
}

std::vector<LogRow> ReadLog(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    CsvLogReader reader(in);
    std::vector<LogRow> rows;
    LogRow row;
    while (reader.Next(row)) rows.push_back(row);
    EXPECT_EQ(reader.skippedCount(), 0);
    return rows;
}

QByteArray FirstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readLine().trimmed();
}

void ExpectRowsAre(const std::vector<LogRow>& rows, const std::vector<Exchange>& exchanges) {
    ASSERT_EQ(rows.size(), exchanges.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].device, exchanges[i].device);
        EXPECT_EQ(rows[i].answered, std::string_view(exchanges[i].outcome) == "answered");
        EXPECT_EQ(rows[i].temperature, exchanges[i].temperature);
        EXPECT_EQ(rows[i].humidity, exchanges[i].humidity);
        if (i > 0) EXPECT_GE(rows[i].timeMs, rows[i - 1].timeMs);
    }
}

// The system's reason for an error number, as a file's errorString gives it.
QString Reason(int error) { return qt_error_string(error); }

QString WindowTr(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

TEST(SessionRecord, TrendHoldsEveryPollOfEachAddress) {
    WindowHarness h;
    h.StartedUp();
    PollAll(h, kSession);
    const TrendStore& trend = h.window->Session()->Trend();
    EXPECT_EQ(trend.Devices(), (std::vector<int>{1, 2}));
    for (const int device : {1, 2}) {
        SCOPED_TRACE(device);
        std::vector<Exchange> expected;
        for (const Exchange& e : kSession)
            if (e.device == device) expected.push_back(e);
        const auto& points = trend.Points(device);
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto asOptional = [](float v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); };
            const std::optional<double> t = asOptional(points[i].temperature);
            const std::optional<double> hum = asOptional(points[i].humidity);
            EXPECT_EQ(t.has_value(), expected[i].temperature.has_value());
            EXPECT_EQ(hum.has_value(), expected[i].humidity.has_value());
            if (t && expected[i].temperature) EXPECT_NEAR(*t, *expected[i].temperature, 1e-4);
            if (hum && expected[i].humidity) EXPECT_NEAR(*hum, *expected[i].humidity, 1e-4);
        }
    }
    // The read-outs show what they showed before there was a session record.
    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("25.50"));
    EXPECT_EQ(h.window->txtValue[1]->text(), QStringLiteral("45.50"));
}

TEST(SessionRecord, LogRowsAreTheReadingsAndTheCliReadsThem) {
    WindowHarness h;
    h.StartedUp();
    h.window->Session()->logFolder = h.dir.filePath(QStringLiteral("QH7421D"));
    const QString title = h.window->windowTitle();
    const QString path = h.dir.filePath(QStringLiteral("session.csv"));
    QString suggested;
    h.window->Session()->choosePath = [&](QWidget*, const QString& offered) {
        suggested = offered;
        return path;
    };
    h.window->Session()->Actions()->Log()->trigger();
    ASSERT_TRUE(h.window->Session()->Log().Active());
    // The documents folder's QH7421D, a name by date and time.
    EXPECT_EQ(QFileInfo(suggested).path(), h.window->Session()->logFolder);
    EXPECT_TRUE(QFileInfo(suggested).fileName().contains(QRegularExpression(
        QStringLiteral("^qh7421d-\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.csv$"))))
        << suggested.toStdString();
    EXPECT_EQ(h.window->windowTitle(),
              title + WindowTr("qh::WindowSession", " — 记录到 %1").arg(QStringLiteral("session.csv")));

    PollAll(h, kSession);
    // Each row is in the file as soon as its poll ends: read while still logging.
    EXPECT_EQ(FirstLine(path), QByteArray(kCsvHeader));
    ExpectRowsAre(ReadLog(path), kSession);

    h.window->Session()->Actions()->Log()->trigger();
    EXPECT_FALSE(h.window->Session()->Log().Active());
    EXPECT_EQ(h.window->windowTitle(), title);
    // Polls after the stop stay out of the file.
    PollAll(h, {kSession[0]});
    ExpectRowsAre(ReadLog(path), kSession);
    EXPECT_TRUE(h.boxes->shown.empty());
}

TEST(SessionRecord, RowsAreTheCliRowsOfTheSameRecords) {
    WindowHarness h;
    h.StartedUp();
    const QString path = h.dir.filePath(QStringLiteral("same.csv"));
    ASSERT_TRUE(h.window->Session()->StartLog(path));
    QByteArray expected = QByteArray(kCsvHeader) + '\n';
    QObject::connect(h.window->Session(), &WindowSession::Recorded,
                     [&](const PollRecord& record) { expected += CsvRow(record); });
    PollAll(h, kSession);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

// How a log is broken after its first rows were written.
enum class Break { FileRemoved, FileSizeLimit };

struct BreakCase {
    const char* name;
    Break how;
    std::function<QString()> reason;  // in the message, as the system gives it
};

const BreakCase kBreaks[] = {
    {"FileRemoved", Break::FileRemoved, [] { return QStringLiteral("removed"); }},
    {"FullDisk", Break::FileSizeLimit, [] { return Reason(EFBIG); }},
};

TEST(SessionLogFailure, StopsWithTheReasonAndKeepsTheRowsWritten) {
    for (const BreakCase& c : kBreaks) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.StartedUp();
        const QString title = h.window->windowTitle();
        const QString path = h.dir.filePath(QStringLiteral("broken.csv"));
        ASSERT_TRUE(h.window->Session()->StartLog(path));
        const std::vector<Exchange> before(kSession.begin(), kSession.begin() + 2);
        PollAll(h, before);

        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        if (c.how == Break::FileRemoved) {
            ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit tight = old;
            tight.rlim_cur = rlim_t(QFileInfo(path).size() + 10);  // less than a row
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        }
        PollAll(h, {kSession[5], kSession[0]});
        setrlimit(RLIMIT_FSIZE, &old);

        EXPECT_FALSE(h.window->Session()->Log().Active());
        ASSERT_EQ(h.boxes->shown.size(), 1u);
        EXPECT_TRUE(h.boxes->shown[0].text.contains(c.reason())) << h.boxes->shown[0].text.toStdString();
        EXPECT_TRUE(h.boxes->shown[0].text.startsWith(
            WindowTr("qh::WindowSession", "记录已停止，已写入的行都保留在文件中。\n%1").section(u'\n', 0, 0)));
        EXPECT_EQ(h.window->windowTitle(), title);
        EXPECT_EQ(h.window->Session()->Actions()->Log()->text(), WindowTr("qh::SessionActions", "记录到文件…"));
        const QString kept = c.how == Break::FileRemoved ? path + QStringLiteral(".moved") : path;
        // The removed file got its row before the removal showed; the full one none.
        std::vector<Exchange> written = before;
        if (c.how == Break::FileRemoved) written.push_back(kSession[5]);
        ExpectRowsAre(ReadLog(kept), written);
        // The trend kept every poll.
        EXPECT_EQ(h.window->Session()->Trend().size(), before.size() + 2);
    }
}

// A file that cannot take even the header: refused at the start, with why.
TEST(SessionLogFailure, FileThatCannotBeWrittenIsRefusedAtTheStart) {
    struct Refusal {
        const char* name;
        std::function<QString(const QString& dir)> make;  // the path offered
        std::function<QString()> reason;  // after the application set the locale
    };
    const Refusal refusals[] = {
        {"FullDisk",
         [](const QString& dir) {
             const QString link = QDir(dir).filePath(QStringLiteral("full.csv"));
             QFile::link(QStringLiteral("/dev/full"), link);
             return link;
         },
         [] { return Reason(ENOSPC); }},
        {"ReadOnlyFolder",
         [](const QString& dir) {
             const QString folder = QDir(dir).filePath(QStringLiteral("locked"));
             QDir().mkpath(folder);
             QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return QDir(folder).filePath(QStringLiteral("log.csv"));
         },
         [] { return Reason(EACCES); }},
        {"AnotherFile",
         [](const QString& dir) {
             const QString other = QDir(dir).filePath(QStringLiteral("notes.csv"));
             QFile file(other);
             file.open(QIODevice::WriteOnly);
             file.write("a,b\n1,2\n");
             return other;
         },
         [] { return QStringLiteral("header"); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        if (std::string_view(r.name) == "ReadOnlyFolder" && ::geteuid() == 0) continue;  // root writes anyway
        WindowHarness h;
        h.StartedUp();
        const QString title = h.window->windowTitle();
        const QString path = r.make(h.dir.path());
        h.window->Session()->logFolder = h.dir.path();
        h.window->Session()->choosePath = [&](QWidget*, const QString&) { return path; };
        h.window->Session()->Actions()->Log()->trigger();
        EXPECT_FALSE(h.window->Session()->Log().Active());
        ASSERT_EQ(h.boxes->shown.size(), 1u);
        EXPECT_TRUE(h.boxes->shown[0].text.contains(r.reason())) << h.boxes->shown[0].text.toStdString();
        EXPECT_EQ(h.window->windowTitle(), title);
        PollAll(h, {kSession[0]});  // polling goes on
        EXPECT_EQ(h.window->Session()->Trend().size(), 1u);
    }
}

TEST(SessionLogFolder, OpensTheFolderOfTheLog) {
    WindowHarness h;
    h.window->Session()->logFolder = h.dir.filePath(QStringLiteral("QH7421D"));
    QUrl opened;
    h.window->Session()->openUrl = [&](const QUrl& url) {
        opened = url;
        return true;
    };
    h.window->Session()->Actions()->OpenFolder()->trigger();
    EXPECT_EQ(opened, QUrl::fromLocalFile(h.window->Session()->logFolder));
    EXPECT_TRUE(QFileInfo(h.window->Session()->logFolder).isDir());  // made when missing
    const QString folder = h.dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(folder);
    ASSERT_TRUE(h.window->Session()->StartLog(QDir(folder).filePath(QStringLiteral("a.csv"))));
    h.window->Session()->Actions()->OpenFolder()->trigger();
    EXPECT_EQ(opened, QUrl::fromLocalFile(folder));
    // A desktop that cannot open it: the window says so.
    h.window->Session()->openUrl = [](const QUrl&) { return false; };
    h.window->Session()->Actions()->OpenFolder()->trigger();
    ASSERT_EQ(h.boxes->shown.size(), 1u);
    EXPECT_TRUE(h.boxes->shown[0].text.contains(QDir::toNativeSeparators(folder)));
}

}  // namespace
}  // namespace qh::test
