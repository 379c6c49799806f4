#pragma once
// The window's log to file: the CLI's CSV log (poll/csv_log.h) of every
// exchange of the session, in the user's documents folder unless chosen
// otherwise, named by the time it was started.

#include <QDateTime>
#include <QString>
#include <memory>

#include "engine/poll_record.h"

namespace qh {

class CsvLog;

class SessionLog {
public:
    SessionLog();
    ~SessionLog();

    // Documents/QH7421D (the XDG documents folder on Linux).
    static QString DefaultFolder();
    // "qh7421d-2026-12-18_074501.csv", by the local time `at`.
    static QString DefaultName(const QDateTime& at);

    // Opens (or appends to) the file; refused when it cannot be written or
    // holds something else than such a log.
    RunResult Start(const QString& path);
    // Writes the record's whole row; a write that fails closes the log, the
    // rows before it kept whole.
    RunResult Record(const PollRecord& record);
    void Stop();

    bool Active() const { return file_ != nullptr; }
    // The file being written, or the last one.
    QString Path() const { return path_; }

private:
    std::unique_ptr<CsvLog> file_;
    QString path_;
};

}  // namespace qh
