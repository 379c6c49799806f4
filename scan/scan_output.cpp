#include "scan/scan_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace qh {

QString ProgressLine(const ScanProgress& progress, int width) {
    const QString where = progress.address ? QStringLiteral("address %1").arg(*progress.address, 3)
                                           : QStringLiteral("read-address");
    const QString text = QStringLiteral("  %1 baud  %2  found %3  %4 s left")
                             .arg(progress.baud, 6)
                             .arg(where)
                             .arg(progress.found)
                             .arg(progress.leftMs / 1000.0, 0, 'f', 1);
    // The bar takes what the text leaves, between 10 and 30 cells.
    const int cells = std::clamp(width - static_cast<int>(text.size()) - 2, 10, 30);
    const qint64 total = progress.elapsedMs + progress.leftMs;
    const int done = total > 0 ? static_cast<int>(cells * progress.elapsedMs / total) : cells;
    const QString line = QLatin1Char('[') + QString(done, QLatin1Char('#')) + QString(cells - done, QLatin1Char('-')) +
                         QLatin1Char(']') + text;
    return line.left(std::max(width, 0));
}

QString FoundTable(std::span<const FoundSensor> found) {
    QString table = QStringLiteral("address    baud\n");
    for (const FoundSensor& sensor : found) {
        const QString baud = sensor.baud != 0 ? QString::number(sensor.baud) : QStringLiteral("-");
        table += QStringLiteral("%1  %2\n").arg(sensor.address, 7).arg(baud, 6);
    }
    return table;
}

QString FoundJson(std::span<const FoundSensor> found) {
    QJsonArray list;
    for (const FoundSensor& sensor : found) {
        const QJsonValue baud = sensor.baud != 0 ? QJsonValue(sensor.baud) : QJsonValue(QJsonValue::Null);
        list.append(QJsonObject{{QStringLiteral("address"), sensor.address}, {QStringLiteral("baud"), baud}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

}  // namespace qh
