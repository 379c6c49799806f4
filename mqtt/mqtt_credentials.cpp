#include "mqtt/mqtt_credentials.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace qh {

namespace {

// Letters, digits, '-' and '_' only: client ids travel in logs and ACLs.
QString IdPart(const QString& text)
{
    QString part;
    for (const QChar c : text)
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return part;
}

Result<QByteArray, Failure> Unreadable(const QString& text) { return Failed{Failure{FailureKind::Output, text.toStdString()}}; }

}  // namespace

// The same gateway gets the same id on every start, so the broker keeps its
// session; two gateways on one machine differ by their port.
QString DefaultClientId(int device, const QString& portName)
{
    return QStringLiteral("qh7421d-%1-%2-%3")
        .arg(IdPart(QSysInfo::machineHostName()), IdPart(QFileInfo(portName).fileName()))
        .arg(device);
}

Result<QByteArray, Failure> ReadPasswordFile(const QString& path, const QString& label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable(QStringLiteral("%1: cannot read '%2': %3").arg(label, path, file.errorString()));
    QByteArray password = file.readLine(4096);
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    if (password.isEmpty()) return Unreadable(QStringLiteral("%1: '%2' holds no password on its first line").arg(label, path));
    return password;
}

}  // namespace qh
