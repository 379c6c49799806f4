#pragma once
// The CSV log in daily files: DIR/YYYY-MM-DD.csv by the UTC day of each
// poll, each file with the header. A row goes to the file of its own time,
// so the switch at midnight neither loses nor repeats one.

#include <QDate>
#include <QString>
#include <memory>

#include "poll/csv_log.h"

namespace qh {

class DailyCsvLog : public PollSink {
public:
    // Creates the folder when missing and opens today's file (so a folder
    // that cannot be written is refused before the run starts).
    RunResult Open(const QString& folder);

    RunResult Record(const PollRecord& record) override;

    QString FileFor(QDate day) const;

private:
    RunResult OpenDay(QDate day);

    QString folder_;
    QDate day_;
    std::unique_ptr<CsvLog> file_;
};

}  // namespace qh
