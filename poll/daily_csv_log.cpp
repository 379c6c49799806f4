/*
 * Sends each poll to the CSV log of its own UTC day. Open makes the folder and today's file, and
 * Record changes files when a record's day differs from day_. Open has to come first, since it
 * sets the folder the later files go into.
 */
#include "poll/daily_csv_log.h"

#include <QDateTime>
#include <QDir>


namespace qh {

RunResult DailyCsvLog::Open(const QString& folder) {
    folder_ = folder;
    if (!QDir().mkpath(folder))
        return Failed{Failure{FailureKind::Output, QStringLiteral("cannot create the folder %1").arg(folder).toStdString()}};
    return OpenDay(QDateTime::currentDateTimeUtc().date());
}

QString DailyCsvLog::FileFor(QDate day) const {
    return QDir(folder_).filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv"));
}

RunResult DailyCsvLog::OpenDay(QDate day) {
    // A fresh log for each day; the day before is closed.
    file_ = std::make_unique<CsvLog>();
    if (RunResult opened = file_->Open(FileFor(day)); !opened) return opened;
    // Set only once the file is open, so after a failure the next record of that day tries again.
    day_ = day;
    return {};
}

RunResult DailyCsvLog::Record(const PollRecord& record) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(record.timeMs, Qt::UTC).date();
    if (day != day_) {
        if (RunResult opened = OpenDay(day); !opened) return opened;
    }
    return file_->Record(record);
}

}  // namespace qh
