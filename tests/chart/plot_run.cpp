/*
 * Runs the built command-line program as a child process, collecting its exit code and both output
 * streams, and makes the CSV logs for it to read. RunCli only puts "plot" before its arguments and
 * hands over to RunProgram. LogText supplies the header and the times and asks a callback for the
 * rest of each row, which AnsweredRow and LostRow can build; WriteFile then stores the text before
 * the program starts.
 */
#include "plot_run.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <cmath>

#include "poll/csv_log_reader.h"
#include "tests/support/build_paths.h"

namespace qh::test {

CliRun RunCli(const QStringList& args) { return RunProgram(QStringList{QStringLiteral("plot")} + args); }

CliRun RunProgram(const QStringList& args)
{
    QProcess process;
    process.start(QString::fromUtf8(qh::built::CliProgram()), args);
    CliRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("did not finish in 60 s");
        return run;
    }
    // A crash becomes -1, so its code is not taken for a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray LogText(int rows, const std::function<std::optional<QByteArray>(int)>& row)
{
    const QDateTime start(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    QByteArray text = QByteArray(qh::kCsvLogHeader.data(), qsizetype(qh::kCsvLogHeader.size())) + '\n';
    for (int i = 0; i < rows; ++i) {
        const auto line = row(i);
        // The time comes from i, so an omitted row leaves a gap of one second.
        if (!line)
            continue;
        text += start.addSecs(i).toString(Qt::ISODateWithMs).toUtf8() + ',' + *line + '\n';
    }
    return text;
}

QByteArray AnsweredRow(double temperature, double humidity, int device)
{
    return QStringLiteral("%1,%2,%3,%4,%5,answered,12.5")
        .arg(device)
        .arg(std::lround(temperature * 100))
        .arg(std::lround(humidity * 100))
        .arg(temperature, 0, 'f', 2)
        .arg(humidity, 0, 'f', 2)
        .toUtf8();
}

QByteArray LostRow(int device) { return QByteArray::number(device) + ",,,,,timeout,"; }

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace qh::test
