#pragma once
// The CSV log of a poll run: one header line, then one row per poll, each
// row written whole as its poll ends.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "engine/poll_record.h"

namespace qh {

inline constexpr const char* kCsvHeader = "time,device,register_0,register_1,temperature,humidity,outcome,round_trip_ms";

// The row for one poll, with its line end.
QByteArray CsvRow(const PollRecord& record);

class CsvLog : public PollSink {
public:
    // A new or empty file gets the header; a file that starts with the same
    // header is appended to; any other file is refused and left untouched.
    RunResult Open(const QString& path);

    // Writes the row in one write. A write that fails (disk full, file size
    // limit, file gone) cuts the file back to its last whole row.
    RunResult Record(const PollRecord& record) override;

private:
    RunResult WriteWhole(const QByteArray& bytes);

    QFile file_;
};

}  // namespace qh
