#include "ports/port_survey.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "protocol/endpoint.h"
#include "ports/port_links.h"
#include "ports/port_map.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qh {

DeviceAccess AccessOf(const QString& device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    if (::access(path.constData(), F_OK) != 0)
        return DeviceAccess::Missing;
    return ::access(path.constData(), R_OK | W_OK) == 0 ? DeviceAccess::Usable : DeviceAccess::Denied;
#else
    return QFileInfo::exists(device) ? DeviceAccess::Usable : DeviceAccess::Missing;
#endif
}

PortMapping DescribePort(int port, const QString& settingsDir)
{
    PortMapping mapping;
    mapping.port = port;
    const Result<Endpoint, UnusableLink> target = EndpointForPort(port, settingsDir);
    const QString device = ShownTarget(target);
    mapping.echo = target && LineEchoes(*target);
    if (!target || IsRemote(*target)) {
        mapping.entry = PortEntry(port, settingsDir);
        mapping.device = device;
        mapping.access = DeviceAccess::Remote;
        return mapping;
    }
    const SerialDevice* serial = target ? std::get_if<SerialDevice>(&*target) : nullptr;
    mapping.rs485 = serial && serial->rs485;
    const QFileInfo entry(device);
    if (device.startsWith(QDir(settingsDir).filePath(QStringLiteral("ports/")))) {
        mapping.entry = device;
        // symLinkTarget() makes a relative target absolute; a plain entry is its own device.
        mapping.device = entry.isSymLink() ? entry.symLinkTarget() : device;
    } else {
        mapping.device = device;
    }
    mapping.access = AccessOf(mapping.device);
    if (mapping.access != DeviceAccess::Missing)
        mapping.group = QFileInfo(mapping.device).group();
    return mapping;
}

QString StableName(const QString& device, const QString& stableNamesFolder)
{
    const QString wanted = QFileInfo(device).canonicalFilePath();
    if (wanted.isEmpty())
        return QString();
    const QDir folder(stableNamesFolder);
    for (const QString& name : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString candidate = folder.filePath(name);
        if (QFileInfo(candidate).canonicalFilePath() == wanted)
            return candidate;
    }
    return QString();
}

QList<SerialAdapter> PluggedAdapters(const QString& stableNamesFolder)
{
    QList<SerialAdapter> adapters;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialAdapter adapter;
        adapter.device = info.systemLocation();
        adapter.description = info.description();
        adapter.manufacturer = info.manufacturer();
        adapter.serialNumber = info.serialNumber();
        adapter.stableName = StableName(adapter.device, stableNamesFolder);
        adapters.append(adapter);
    }
    return adapters;
}

}  // namespace qh
