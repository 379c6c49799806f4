#include "plain/held_line.h"

#include <optional>

namespace qh {

std::optional<Result<void, Failure>> HeldLine::Hold(const PortName& portName, std::int32_t baud, bool rs485) {
    const std::optional<LocalPort> found = LocalDevice(portName, PlacesOfThisProcess());
    if (!found) return std::nullopt;
    // Locked by the name given, as QtSerialPort locks it, and behind a link
    // by the device too, as the Qt side does: one device is one port
    // whatever name each program opens it by.
    const std::optional<std::string> lockPath = LockFilePath(found->device, LockFolders());
    if (!lockPath || !lock.Take(*lockPath)) return std::nullopt;
    if (const std::optional<std::string> device = DeviceBehindLink(found->device)) {
        const std::optional<std::string> deviceLockPath = LockFilePath(*device, LockFolders());
        if (!deviceLockPath || !deviceLock.Take(*deviceLockPath)) {
            lock.Release();
            return std::nullopt;
        }
    }
    if (!line.Open(found->device, baud, rs485 || found->rs485)) {
        Release();
        if (line.Refusal().empty()) return std::nullopt;
        // As OpenLine words it on the commands' road.
        return Result<void, Failure>(
            Failed{Failure{FailureKind::Line, "cannot open " + found->device + ": " + line.Refusal()}});
    }
    port = *found;
    return Result<void, Failure>{};
}

void HeldLine::Release() {
    line.Close();
    deviceLock.Release();
    lock.Release();
}

}  // namespace qh
