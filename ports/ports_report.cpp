#include "ports/ports_report.h"

#include <QDir>
#include <QMap>
#include <QStringList>

namespace qh {

QString AccessText(DeviceAccess access)
{
    switch (access) {
    case DeviceAccess::Usable: return QStringLiteral("present");
    case DeviceAccess::Missing: return QStringLiteral("missing");
    case DeviceAccess::Denied: return QStringLiteral("permission denied");
    case DeviceAccess::Remote: return QStringLiteral("remote line");
    }
    return QString();
}

QString PermissionFix(const QString& group)
{
    const QString name = group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
    return QStringLiteral("join the group '%1' that may use it: sudo usermod -aG %1 $USER, then log in again")
        .arg(name);
}

namespace {

QString PortLine(const PortMapping& mapping, const QString& portsDir)
{
    QString device = mapping.device;
    if (!mapping.entry.isEmpty())
        device = QDir(portsDir).relativeFilePath(mapping.entry).prepend(QStringLiteral("ports/")) +
                 QStringLiteral(" -> ") + mapping.device;
    if (mapping.rs485)
        device += QStringLiteral("  (RS-485 mode)");
    if (mapping.echo)
        device += QStringLiteral("  (echoing adapter)");
    return QStringLiteral("  COM%1  %2  %3\n")
        .arg(mapping.port, -2)
        .arg(AccessText(mapping.access), -17)
        .arg(device);
}

QString AdapterLines(const SerialAdapter& adapter)
{
    QStringList about;
    for (const QString& part : {adapter.description, adapter.manufacturer})
        if (!part.isEmpty()) about << part;
    if (!adapter.serialNumber.isEmpty())
        about << QStringLiteral("serial number %1").arg(adapter.serialNumber);
    QString lines = QStringLiteral("  %1").arg(adapter.device);
    if (!about.isEmpty())
        lines += QStringLiteral("  (%1)").arg(about.join(QStringLiteral(", ")));
    lines += QLatin1Char('\n');
    lines += adapter.stableName.isEmpty()
                 ? QStringLiteral("    no stable name: map it by its device name\n")
                 : QStringLiteral("    stable name %1\n").arg(adapter.stableName);
    return lines;
}

}  // namespace

QString PortsReport(const QString& settingsDir, const QList<PortMapping>& ports, const QList<SerialAdapter>& adapters)
{
    const QString portsDir = QDir(settingsDir).filePath(QStringLiteral("ports"));
    QString text = QStringLiteral("Ports (links in %1/):\n").arg(portsDir);
    // The ports the user may not open, by the group that may.
    QMap<QString, QStringList> denied;
    for (const PortMapping& mapping : ports) {
        text += PortLine(mapping, portsDir);
        if (mapping.access == DeviceAccess::Denied)
            denied[mapping.group] << QStringLiteral("COM%1").arg(mapping.port);
    }
    for (auto group = denied.cbegin(); group != denied.cend(); ++group)
        text += QStringLiteral("Permission denied on %1: %2.\n").arg(group.value().join(QStringLiteral(", ")),
                                                                    PermissionFix(group.key()));

    text += QStringLiteral("\nSerial adapters plugged in:\n");
    if (adapters.isEmpty())
        text += QStringLiteral("  none found\n");
    for (const SerialAdapter& adapter : adapters)
        text += AdapterLines(adapter);
    text += QStringLiteral("\nMap one with: qh7421d-cli ports map COMn DEVICE\n");
    return text;
}

QString SystemPortsReport(const QList<SerialAdapter>& ports)
{
    QString text = QStringLiteral("Serial ports of this system (COMn opens the system's COMn):\n");
    if (ports.isEmpty())
        text += QStringLiteral("  none found\n");
    for (const SerialAdapter& port : ports)
        text += QStringLiteral("  %1  %2\n").arg(port.device, -6).arg(port.description);
    return text;
}

}  // namespace qh
