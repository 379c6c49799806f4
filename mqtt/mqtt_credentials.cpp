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

std::optional<QString> PasswordFileWarning(const QString& path, const QString& label)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    if (info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther))
        return QStringLiteral("%1: every user of this machine can read or change '%2'; "
                              "let only its owner and group at it: chmod o-rwx '%2'")
            .arg(label, path);
#else
    Q_UNUSED(path);
    Q_UNUSED(label);
#endif
    return std::nullopt;
}

}  // namespace qh
