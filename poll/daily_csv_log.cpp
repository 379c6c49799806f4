#include "poll/daily_csv_log.h"

#include <QDateTime>
#include <QDir>

#include "plain/exit_codes.h"

namespace qh {

bool DailyCsvLog::Open(const QString& folder) {
    folder_ = folder;
    if (!QDir().mkpath(folder)) {
        error_ = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    return OpenDay(QDateTime::currentDateTimeUtc().date());
}

QString DailyCsvLog::FileFor(QDate day) const {
    return QDir(folder_).filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv"));
}

bool DailyCsvLog::OpenDay(QDate day) {
    // A fresh log for each day; the day before is closed.
    file_ = std::make_unique<CsvLog>();
    if (!file_->Open(FileFor(day))) {
        error_ = file_->error();
        return false;
    }
    day_ = day;
    return true;
}

bool DailyCsvLog::Record(const PollRecord& record) {
    const QDate day = record.time.toUTC().date();
    if (day != day_ && !OpenDay(day)) return false;
    if (!file_->Record(record)) {
        error_ = file_->error();
        return false;
    }
    return true;
}

int DailyCsvLog::exitCode() const { return kExitFile; }

}  // namespace qh
