#pragma once
// The rows of a bus's CSV log (time,device,...,temperature,...,outcome,...)
// as the bus and gateway tests check them: read independently of poll/.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qh::test {

struct BusRow {
    QDateTime time;
    int device = 0;
    QByteArray temperature;
    QByteArray outcome;
};

// Data rows only: the header and anything that is not a whole row are skipped.
inline QList<BusRow> BusRowsOf(const QByteArray& log) {
    QList<BusRow> rows;
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != 8 || !line.contains("Z,")) continue;
        rows.push_back({QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs), fields[1].toInt(),
                        fields[4], fields[6]});
    }
    return rows;
}

}  // namespace qh::test
