#pragma once
// What each port number leads to on this machine, whether that device can be
// used, and which serial adapters are plugged in: for the port list's
// tooltips and for "qh7421d-cli ports".

#include <QList>
#include <QString>

namespace qh {

inline constexpr int kFirstListedPort = 1;
inline constexpr int kLastListedPort = 16;
inline constexpr const char* kStableNamesFolder = "/dev/serial/by-id";

enum class DeviceAccess {
    Usable,   // exists and may be opened for reading and writing
    Missing,  // nothing there (an adapter that is not plugged in, a stale link)
    Denied,   // exists, but the user may not open it
    Remote,   // a line behind the network (tcp://, rfc2217://), reached only when opened
};

struct PortMapping {
    int port = 0;
    // The ports/COMn entry when the port is mapped, otherwise empty.
    QString entry;
    // The device the port leads to: where the entry points (made absolute), or
    // the system's default device for the number.
    QString device;
    DeviceAccess access = DeviceAccess::Missing;
    // The group that owns the device, for the fix of a denied access.
    QString group;
    bool rs485 = false;  // opened in RS-485 mode (the entry's mark)
    bool echo = false;   // an echoing adapter (the entry's mark)
};

PortMapping DescribePort(int port, const QString& settingsDir);
DeviceAccess AccessOf(const QString& device);

struct SerialAdapter {
    QString device;  // /dev/ttyUSB0
    QString description;
    QString manufacturer;
    QString serialNumber;
    QString stableName;  // /dev/serial/by-id/..., empty when there is none
};

// The serial ports the system knows, each with its stable name when there is one.
QList<SerialAdapter> PluggedAdapters(const QString& stableNamesFolder = QLatin1String(kStableNamesFolder));

// The entry of stableNamesFolder that leads to the same device as `device`;
// empty when there is none.
QString StableName(const QString& device, const QString& stableNamesFolder = QLatin1String(kStableNamesFolder));

}  // namespace qh
