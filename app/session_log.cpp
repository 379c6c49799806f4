#include "app/session_log.h"

#include <QDir>
#include <QStandardPaths>

#include "poll/csv_log.h"

namespace qh {

SessionLog::SessionLog() = default;
SessionLog::~SessionLog() = default;

QString SessionLog::DefaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("QH7421D"));
}

QString SessionLog::DefaultName(const QDateTime& at) {
    return QStringLiteral("qh7421d-%1.csv").arg(at.toString(QStringLiteral("yyyy-MM-dd_HHmmss")));
}

RunResult SessionLog::Start(const QString& path) {
    Stop();
    auto file = std::make_unique<CsvLog>();
    if (RunResult opened = file->Open(path); !opened) return opened;
    file_ = std::move(file);
    path_ = path;
    return {};
}

RunResult SessionLog::Record(const PollRecord& record) {
    if (!file_) return {};
    RunResult written = file_->Record(record);
    if (!written) Stop();
    return written;
}

void SessionLog::Stop() { file_.reset(); }

}  // namespace qh
