#include "oneshot/held_line.h"

#include <climits>
#include <cstdlib>
#include <optional>

namespace qh {

namespace {

// The device behind links (a ports/COMn entry, /dev/serial/by-id/...);
// nothing when the name is the device or leads nowhere.
std::optional<std::string> DeviceBehind(const std::string& name) {
    char real[PATH_MAX];
    if (!::realpath(name.c_str(), real) || name == real) return std::nullopt;
    return std::string(real);
}

}  // namespace

bool HeldLine::Hold(const std::string& portName, std::int32_t baud) {
    const std::optional<LocalPort> found = LocalDevice(portName, PlacesOfThisProcess());
    if (!found) return false;
    // Locked by the name given, as QtSerialPort locks it, and behind a link
    // by the device too, as the Qt side does: one device is one port
    // whatever name each program opens it by.
    const std::optional<std::string> lockPath = LockFilePath(found->device, LockFolders());
    if (!lockPath || !lock.Take(*lockPath)) return false;
    if (const std::optional<std::string> device = DeviceBehind(found->device)) {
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
