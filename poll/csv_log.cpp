#include "poll/csv_log.h"

#include <QFileInfo>

#include "engine/poll_texts.h"

namespace qh {

namespace {

RunResult Refused(const QString& text) { return Failed{Failure{FailureKind::Output, text.toStdString()}}; }

QByteArray Optional(const std::optional<std::uint16_t>& value) {
    return value ? QByteArray::number(*value) : QByteArray();
}

}  // namespace

QByteArray CsvRow(const PollRecord& record) {
    QByteArray row = QByteArray::fromStdString(UtcTimeText(record.timeMs));
    row += ',' + QByteArray::number(record.device);
    row += ',' + Optional(record.register0);
    row += ',' + Optional(record.register1);
    row += ',' + QByteArray::fromStdString(record.temperature.shown);
    row += ',' + QByteArray::fromStdString(record.humidity.shown);
    row += ',' + QByteArray(OutcomeName(record.outcome).data(), static_cast<qsizetype>(OutcomeName(record.outcome).size()));
    row += ',' + (record.roundTripMs ? QByteArray::number(*record.roundTripMs, 'f', 1) : QByteArray());
    return row + '\n';
}

RunResult CsvLog::Open(const QString& path) {
    file_.setFileName(path);
    if (QFileInfo(path).isDir()) return Refused(QStringLiteral("cannot write %1: it is a folder").arg(path));
    // Unbuffered: each row goes to the file in one write, and a failing write
    // shows at once instead of in a later flush.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return Refused(QStringLiteral("cannot open %1: %2").arg(path, file_.errorString()));
    const QByteArray header(kCsvHeader);
    if (file_.size() == 0) return WriteWhole(header + '\n');

    file_.seek(0);
    QByteArray first = file_.readLine(header.size() + 3);
    while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
    if (first != header) {
        file_.close();
        return Refused(QStringLiteral("refusing to append to %1: its first line is not the header \"%2\"")
                           .arg(path, QString::fromLatin1(header)));
    }
    // A last line without its line end (written by something else) is closed
    // off, so that the next row starts on a line of its own.
    file_.seek(file_.size() - 1);
    if (file_.read(1) != "\n") return WriteWhole("\n");
    return {};
}

RunResult CsvLog::Record(const PollRecord& record) {
    if (RunResult written = WriteWhole(CsvRow(record)); !written) return written;
    // On Unix a removed file still takes writes, into nothing anyone can read.
    if (!QFileInfo::exists(file_.fileName()))
        return Refused(QStringLiteral("cannot write %1: the file was removed or moved").arg(file_.fileName()));
    return {};
}

RunResult CsvLog::WriteWhole(const QByteArray& bytes) {
    const qint64 before = file_.size();
    qint64 written = file_.write(bytes);
    // A disk that fills up mid-row takes part of it and reports nothing; the
    // rest, written again, gets the reason (no space, the file size limit).
    if (written >= 0 && written < bytes.size() && file_.error() == QFileDevice::NoError) {
        const qint64 rest = file_.write(bytes.mid(written));
        if (rest > 0) written += rest;
    }
    if (written == bytes.size()) return {};
    const QString why = file_.error() == QFileDevice::NoError
                            ? QStringLiteral("only %1 of %2 bytes were taken").arg(written).arg(bytes.size())
                            : file_.errorString();
    QString error = QStringLiteral("cannot write %1: %2").arg(file_.fileName(), why);
    // Half a row would spoil the file for spreadsheets: cut it off.
    if (file_.size() != before && !file_.resize(before)) error += QStringLiteral("; the last row may be cut short");
    return Refused(error);
}

}  // namespace qh
