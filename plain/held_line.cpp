#include "plain/held_line.h"

#include <optional>

namespace qh {

bool HeldLine::Hold(const PortName& portName, std::int32_t baud) {
    const std::optional<LocalPort> found = LocalDevice(portName, PlacesOfThisProcess());
    if (!found) return false;
    // Locked by the name given, as QtSerialPort locks it, and behind a link
    // by the device too, as the Qt side does: one device is one port
    // whatever name each program opens it by.
    const std::optional<std::string> lockPath = LockFilePath(found->device, LockFolders());
    if (!lockPath || !lock.Take(*lockPath)) return false;
    if (const std::optional<std::string> device = DeviceBehindLink(found->device)) {
        const std::optional<std::string> deviceLockPath = LockFilePath(*device, LockFolders());
        if (!deviceLockPath || !deviceLock.Take(*deviceLockPath)) {
            lock.Release();
            return false;
        }
    }
    if (!line.Open(found->device, baud)) {
        Release();
        return false;
    }
    port = *found;
    return true;
}

void HeldLine::Release() {
    line.Close();
    deviceLock.Release();
    lock.Release();
}

}  // namespace qh
