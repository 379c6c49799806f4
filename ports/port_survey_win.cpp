// The port survey on Windows: port n is the system's COMn, and the ports the
// system knows are the values of HARDWARE\DEVICEMAP\SERIALCOMM (the driver's
// device name -> "COMn"). There are no links and no stable names.
#include "ports/port_survey.h"

#include <windows.h>

#include <algorithm>

#include "ports/port_map.h"

namespace qh {

namespace {

int PortNumber(const QString& name)
{
    return name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? name.mid(3).toInt() : 0;
}

}  // namespace

DeviceAccess AccessOf(const QString& device)
{
    const QList<SerialAdapter> known = PluggedAdapters();
    const bool present = std::any_of(known.begin(), known.end(), [&](const SerialAdapter& adapter) {
        return adapter.device.compare(device, Qt::CaseInsensitive) == 0;
    });
    return present ? DeviceAccess::Usable : DeviceAccess::Missing;
}

PortMapping DescribePort(int port, const QString& settingsDir)
{
    PortMapping mapping;
    mapping.port = port;
    mapping.device = ShownTarget(EndpointForPort(port, settingsDir));
    mapping.access = AccessOf(mapping.device);
    return mapping;
}

QString StableName(const QString&, const QString&) { return QString(); }

QList<SerialAdapter> PluggedAdapters(const QString&)
{
    QList<SerialAdapter> adapters;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return adapters;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        wchar_t data[256];
        DWORD nameLength = 256;
        DWORD dataBytes = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        SerialAdapter adapter;
        adapter.device = QString::fromWCharArray(data);
        adapter.description = QString::fromWCharArray(name, int(nameLength));  // e.g. \Device\VCP0 for a USB adapter
        adapters.append(adapter);
    }
    ::RegCloseKey(key);
    std::sort(adapters.begin(), adapters.end(), [](const SerialAdapter& a, const SerialAdapter& b) {
        return PortNumber(a.device) < PortNumber(b.device);
    });
    return adapters;
}

}  // namespace qh
